// The resampling helpers of the AVX-512 level: the kernel resampler's
// passes with 512-bit vectors, four pixels' channel sums per
// multiplication, and the nearest row gather with 512-bit permutes, sixteen
// destination pixels from one, two or four 16-pixel loads. Rows whose groups
// are all alike keep their permute in a register; other rows derive it from
// the column map itself. The draft block rows and both halves of the
// bilinear mix with 512-bit vectors.
#include "raster/resample/bilinear_vectors.h"
#include "raster/resample/block_rows.h"
#include "raster/resample/gather_blocks.h"
#include "raster/resample/kernel_vectors.h"
#include "raster/resample/resample_sets.h"

#include <algorithm>
#include <cstddef>

namespace {

inline __m512i Load(const void* P) { return _mm512_loadu_si512(P); }

// The sixteen pixels from P, those at or past End as 0: the lanes past End
// are not read at all.
inline __m512i LoadBefore(const TColor32* P, const TColor32* End) {
  const ptrdiff_t left = End - P;
  if (left >= 16) return Load(P);
  return _mm512_maskz_loadu_epi32(__mmask16(left > 0 ? (1u << left) - 1 : 0), P);
}

// Pixels Index (0..63) of the 64 from P, as sixteen lanes; with End, the
// pixels from End on are not read (Index must pick none of them).
inline __m512i PickFromFour(const TColor32* P, __m512i Index) {
  const __m512i low = _mm512_permutex2var_epi32(Load(P), Index, Load(P + 16));
  const __m512i high = _mm512_permutex2var_epi32(Load(P + 32), Index, Load(P + 48));
  return _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(Index, _mm512_set1_epi32(32)), low, high);
}
inline __m512i PickFromFour(const TColor32* P, __m512i Index, const TColor32* End) {
  const __m512i low =
      _mm512_permutex2var_epi32(LoadBefore(P, End), Index, LoadBefore(P + 16, End));
  const __m512i high =
      _mm512_permutex2var_epi32(LoadBefore(P + 32, End), Index, LoadBefore(P + 48, End));
  return _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(Index, _mm512_set1_epi32(32)), low, high);
}

// Rows of alike groups: returns the pixels done. Alike groups repeat their
// columns' offsets from the first column, so the first sixteen columns give
// the permute of every step. Sixteen pixels come from one load when they
// lie within 16, from two when within 32, from four when within 64
// (reductions down to a quarter). Near the row's end the loads stop at it,
// so every whole block of sixteen is done: its columns are the row's own.
int32_t GatherUniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t first = Plan.Columns[0];
  const int32_t last = Plan.Columns[15] - first;
  if (last >= 64) return 0;
  const __m512i index = _mm512_sub_epi32(Load(Plan.Columns), _mm512_set1_epi32(first));
  const int64_t count = Plan.Count;
  const ptrdiff_t advance = 4 * ptrdiff_t(Plan.UniformStep);
  const TColor32* p = Row + first;
  const TColor32* end = Row + Plan.RowLength;
  int64_t done = 0;
  if (last < 16) {
    for (; done + 16 <= count && end - p >= 16; done += 16, p += advance)
      _mm512_storeu_si512(Out + done, _mm512_permutexvar_epi32(index, Load(p)));
  } else if (last < 32) {
    for (; done + 16 <= count && end - p >= 32; done += 16, p += advance)
      _mm512_storeu_si512(Out + done, _mm512_permutex2var_epi32(Load(p), index, Load(p + 16)));
  } else {
    for (; done + 16 <= count && end - p >= 64; done += 16, p += advance)
      _mm512_storeu_si512(Out + done, PickFromFour(p, index));
  }
  for (; done + 16 <= count; done += 16, p += advance)
    _mm512_storeu_si512(Out + done, PickFromFour(p, index, end));
  return int32_t(done);
}

// Four destination columns per step, one in each 128-bit lane. The group's
// source pixels come from one or two 16-pixel loads (masked at the row's
// end), a permute gives each lane four consecutive pixels of its column,
// and byte shuffles pair them up for the multiply-adds. A group whose
// pixels lie further apart than two loads reach goes column by column.
// Quads > 0 fixes the number of four-pixel steps (the taps rounded up to a
// multiple of four, quartered), so that they unroll; 0 takes the plan's.
template <int32_t Quads>
void DenseRowSums512(const TColor32* Row, const TKernelDenseColumns& Plan, int32_t* Sums) {
  const int32_t quads = Quads > 0 ? Quads : (Plan.Taps + 3) / 4;
  const int32_t pairs = 2 * quads;
  const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const __m512i within = _mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
  // Within each lane, the bytes of pixels 0 and 1 (2 and 3) as 16-bit pairs
  // of like channels: blue 0, blue 1, green 0, green 1, ...
  const __m512i pick01 = _mm512_set4_epi32(int32_t(0xFF07FF03), int32_t(0xFF06FF02),
                                           int32_t(0xFF05FF01), int32_t(0xFF04FF00));
  const __m512i pick23 = _mm512_set4_epi32(int32_t(0xFF0FFF0B), int32_t(0xFF0EFF0A),
                                           int32_t(0xFF0DFF09), int32_t(0xFF0CFF08));
  const __m512i lowBits = _mm512_set1_epi32(int32_t((1u << Plan.Shift) - 1));
  const __m128i shift = _mm_cvtsi32_si128(Plan.Shift);
  for (int32_t g = 0, i = 0; i < Plan.Count; ++g, i += 4) {
    const __m128i bases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Plan.Bases + i));
    const int32_t first = std::min(std::min(Plan.Bases[i], Plan.Bases[i + 1]),
                                   std::min(Plan.Bases[i + 2], Plan.Bases[i + 3]));
    const int32_t last = std::max(std::max(Plan.Bases[i], Plan.Bases[i + 1]),
                                  std::max(Plan.Bases[i + 2], Plan.Bases[i + 3]));
    const int32_t reach = last - first + 4 * quads;
    const int32_t columns = std::min(Plan.Count - i, 4);
    if (reach > 32) {
      for (int32_t c = 0; c < columns; ++c)
        TVector128::Store(Sums + 4 * ptrdiff_t(i + c),
                          SplitSums<TVector128>(DenseColumnSums128(Row, Plan, i + c), Plan.Shift));
      continue;
    }
    const TColor32* p = Row + first;
    const int32_t readable = Plan.RowLength - first;
    __m512i low, high = _mm512_setzero_si512();
    if (readable >= 32) {
      low = Load(p);
      if (reach > 16) high = Load(p + 16);
    } else {
      low = _mm512_maskz_loadu_epi32(__mmask16((1u << std::min(readable, 16)) - 1), p);
      if (reach > 16 && readable > 16)
        high = _mm512_maskz_loadu_epi32(__mmask16((1u << (readable - 16)) - 1), p + 16);
    }
    const __m512i index = _mm512_add_epi32(
        _mm512_permutexvar_epi32(
            spread, _mm512_zextsi128_si512(_mm_sub_epi32(bases, _mm_set1_epi32(first)))),
        within);
    const uint32_t* w = Plan.Pairs + ptrdiff_t(g) * pairs * 16;
    auto quad = [&](int32_t q) {
      const __m512i pixels =
          _mm512_permutex2var_epi32(low, _mm512_add_epi32(index, _mm512_set1_epi32(4 * q)), high);
      return _mm512_add_epi32(
          _mm512_madd_epi16(_mm512_shuffle_epi8(pixels, pick01), Load(w + 32 * q)),
          _mm512_madd_epi16(_mm512_shuffle_epi8(pixels, pick23), Load(w + 32 * q + 16)));
    };
    __m512i acc = quad(0);
    for (int32_t q = 1; q < quads; ++q) acc = _mm512_add_epi32(acc, quad(q));
    // The split: the low bits kept, acc >> Shift in the high half (0xE4
    // takes the first operand's bits where the third has ones, else the
    // second's).
    const __m512i split = _mm512_ternarylogic_epi32(
        acc, _mm512_slli_epi32(_mm512_sra_epi32(acc, shift), 16), lowBits, 0xE4);
    if (columns == 4)
      _mm512_storeu_si512(Sums + 4 * ptrdiff_t(i), split);
    else
      _mm512_mask_storeu_epi32(Sums + 4 * ptrdiff_t(i), __mmask16((1u << (4 * columns)) - 1),
                               split);
  }
}

void DenseRowSumsAny(const TColor32* Row, const TKernelDenseColumns& Plan, int32_t* Sums) {
  switch ((Plan.Taps + 3) / 4) {
    case 1: return DenseRowSums512<1>(Row, Plan, Sums);
    case 2: return DenseRowSums512<2>(Row, Plan, Sums);
    case 3: return DenseRowSums512<3>(Row, Plan, Sums);
    default: return DenseRowSums512<0>(Row, Plan, Sums);
  }
}

// Four destination pixels per step. Each pixel weighs its window four
// records (a 512-bit load) at a time, the four weights spread across their
// records' lanes; the four pixels' partial sums are then added across
// their 128-bit lanes in one transpose, which leaves pixel c's sums in lane
// c. Quads > 0 fixes the number of loads per window, so that they unroll.
template <int32_t Quads>
void DenseHorizontalPass512(const int32_t* Sums, const TKernelDenseTaps& Plan, bool Clamp,
                            TColor32* Out) {
  using V = TVector512;
  const int32_t stride = DenseTapStride(Plan.Taps);
  const int32_t quads = Quads > 0 ? Quads : stride / 4;
  const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  auto weigh = [&](const int32_t* S, const int32_t* W) {
    const __m512i weights = _mm512_permutexvar_epi32(
        spread, _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(W))));
    return _mm512_mullo_epi32(Load(S), weights);
  };
  auto window = [&](int32_t I) {
    const int32_t* s = Sums + 4 * ptrdiff_t(Plan.Bases[I]);
    const int32_t* w = Plan.Weights + ptrdiff_t(I) * stride;
    __m512i acc = weigh(s, w);
    for (int32_t q = 1; q < quads; ++q) acc = _mm512_add_epi32(acc, weigh(s + 16 * q, w + 4 * q));
    return acc;
  };
  int32_t i = 0;
  for (; i + 4 <= Plan.Count; i += 4) {
    const __m512i a0 = window(i), a1 = window(i + 1), a2 = window(i + 2), a3 = window(i + 3);
    // Lanes 0 + 2 and 1 + 3 of each pixel, then the two halves.
    const __m512i s01 = _mm512_add_epi32(_mm512_shuffle_i64x2(a0, a1, 0x44),
                                         _mm512_shuffle_i64x2(a0, a1, 0xEE));
    const __m512i s23 = _mm512_add_epi32(_mm512_shuffle_i64x2(a2, a3, 0x44),
                                         _mm512_shuffle_i64x2(a2, a3, 0xEE));
    const __m512i sums = _mm512_add_epi32(_mm512_shuffle_i64x2(s01, s23, 0x88),
                                          _mm512_shuffle_i64x2(s01, s23, 0xDD));
    V::StoreLaneBytes(Out + i, ChannelBytes<V>(sums, Clamp));
  }
  if (i < Plan.Count) {
    const TKernelDenseTaps rest{Plan.Count - i, Plan.Taps, Plan.Bases + i,
                                Plan.Weights + ptrdiff_t(i) * stride};
    DenseHorizontalPass128(Sums, rest, Clamp, Out + i);
  }
}

void DenseHorizontalPassAny(const int32_t* Sums, const TKernelDenseTaps& Plan, bool Clamp,
                            TColor32* Out) {
  switch (DenseTapStride(Plan.Taps) / 4) {
    case 1: return DenseHorizontalPass512<1>(Sums, Plan, Clamp, Out);
    case 2: return DenseHorizontalPass512<2>(Sums, Plan, Clamp, Out);
    case 3: return DenseHorizontalPass512<3>(Sums, Plan, Clamp, Out);
    case 4: return DenseHorizontalPass512<4>(Sums, Plan, Clamp, Out);
    case 5: return DenseHorizontalPass512<5>(Sums, Plan, Clamp, Out);
    case 6: return DenseHorizontalPass512<6>(Sums, Plan, Clamp, Out);
    case 7: return DenseHorizontalPass512<7>(Sums, Plan, Clamp, Out);
    case 8: return DenseHorizontalPass512<8>(Sums, Plan, Clamp, Out);
    default: return DenseHorizontalPass512<0>(Sums, Plan, Clamp, Out);
  }
}

struct TGather512 {
  static constexpr int32_t kPixels = 16;
  static void Store(TColor32* Out, __m512i V) { _mm512_storeu_si512(Out, V); }
  static __m512i Indexes(const int32_t* C) { return _mm512_sub_epi32(Load(C), _mm512_set1_epi32(C[0])); }
  static __m512i PickOne(const TColor32* P, __m512i Index) {
    return _mm512_permutexvar_epi32(Index, Load(P));
  }
  static __m512i PickTwo(const TColor32* P, __m512i Index) {
    return _mm512_permutex2var_epi32(Load(P), Index, Load(P + 16));
  }
  static __m512i PickFour(const TColor32* P, __m512i Index) { return PickFromFour(P, Index); }
  static int32_t Uniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
    return GatherUniform(Row, Plan, Out);
  }
};

}  // namespace

void InstallAVX512ResampleHelpers(TResampleHelpers& Set) {
  Set.VerticalPass = VerticalPassVector<TVector512>;
  Set.DenseHorizontalPass = DenseHorizontalPassAny;
  Set.ColumnPack = ColumnPackVector<TVector512>;
  Set.DenseRowSums = DenseRowSumsAny;
  Set.SplitColumnPack = SplitColumnPack<TVector512>;
  Set.GatherRow = GatherRowInBlocks<TGather512>;
  Set.BlockRow = BlockRowVector<TVector512>;
  Set.InterpolateRows = InterpolateRowsVector<TVector512>;
  Set.InterpolateColumns = InterpolateColumnsVector<TVector512, TAcross512>;
}
