// The resampling helpers of the AVX2 level: the kernel passes with the
// SSE4.1 forms of the 128-bit operations, and the nearest row gather with
// AVX2 permutes, eight destination pixels from one or two 8-pixel loads.
// Rows whose groups are all alike keep their permute in registers; other
// rows derive it from the column map itself. The draft block rows and
// both halves of the bilinear mix with 256-bit vectors.
#include "raster/resample/bilinear_vectors.h"
#include "raster/resample/block_rows.h"
#include "raster/resample/gather_blocks.h"
#include "raster/resample/kernel_vectors.h"
#include "raster/resample/resample_sets.h"

#include <algorithm>
#include <cstddef>

namespace {

inline __m256i Load(const void* P) { return _mm256_loadu_si256(static_cast<const __m256i*>(P)); }

// Pixels Index (0..15) of the 16 from P, as eight lanes.
inline __m256i PickFromTwo(const TColor32* P, __m256i Index) {
  const __m256i lane = _mm256_and_si256(Index, _mm256_set1_epi32(7));
  const __m256i fromHigh = _mm256_cmpgt_epi32(Index, _mm256_set1_epi32(7));
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(Load(P), lane),
                            _mm256_permutevar8x32_epi32(Load(P + 8), lane), fromHigh);
}

// Rows of alike groups: returns the pixels done.
int32_t GatherUniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t step = Plan.UniformStep;
  const int32_t first = Plan.Columns[0];
  // Offsets of the eight pixels of a group pair from the pair's first pixel.
  int32_t offsets[8];
  for (int32_t k = 0; k < 4; ++k) {
    offsets[k] = Plan.Columns[k] - first;
    offsets[k + 4] = offsets[k] + step;
  }
  if (offsets[7] >= 16) return 0;
  const TColor32* p = Row + first;
  int32_t done = 0;
  const __m256i index = Load(offsets);
  for (; done + 8 <= Plan.Count && (p - Row) + 16 <= Plan.RowLength; done += 8, p += 2 * step)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + done), PickFromTwo(p, index));
  return done;
}

// Two destination columns per step, one in each 128-bit part: four
// consecutive pixels of each column's window per load, paired up by byte
// shuffles for the multiply-adds. A pair of columns whose loads would reach
// past the row goes column by column.
void DenseRowSums256(const TColor32* Row, const TKernelDenseColumns& Plan, int32_t* Sums) {
  const int32_t quads = (Plan.Taps + 3) / 4;
  const int32_t pairs = DensePairCount(Plan.Taps);
  // Within each part, the bytes of pixels 0 and 1 (2 and 3) as 16-bit pairs
  // of like channels: blue 0, blue 1, green 0, green 1, ...
  const __m256i pick01 = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                          0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i pick23 = _mm256_add_epi8(pick01, _mm256_set1_epi16(8));
  auto both = [](const void* Low, const void* High) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(Low))),
        _mm_loadu_si128(static_cast<const __m128i*>(High)), 1);
  };
  int32_t i = 0;
  for (; i + 2 <= Plan.Count; i += 2) {
    const int32_t b0 = Plan.Bases[i], b1 = Plan.Bases[i + 1];
    if (std::max(b0, b1) + 4 * quads > Plan.RowLength) {
      for (int32_t c = i; c < i + 2; ++c)
        TVector128::Store(Sums + 4 * ptrdiff_t(c),
                          SplitSums<TVector128>(DenseColumnSums128(Row, Plan, c), Plan.Shift));
      continue;
    }
    // Columns i and i + 1 share a group: i is even.
    const uint32_t* w = Plan.Pairs + ptrdiff_t(i / 4) * pairs * 16 + (i % 4) * 4;
    __m256i acc = _mm256_setzero_si256();
    for (int32_t q = 0; q < quads; ++q, w += 32) {
      const __m256i pixels = both(Row + b0 + 4 * q, Row + b1 + 4 * q);
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, pick01),
                                                    both(w, w + 4)));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, pick23),
                                                    both(w + 16, w + 20)));
    }
    TVector256::Store(Sums + 4 * ptrdiff_t(i), SplitSums<TVector256>(acc, Plan.Shift));
  }
  if (i < Plan.Count)
    TVector128::Store(Sums + 4 * ptrdiff_t(i),
                      SplitSums<TVector128>(DenseColumnSums128(Row, Plan, i), Plan.Shift));
}

// A pixel at a time, two records of its window per multiplication, the two
// weights spread across their records' lanes; the two halves added at the
// end.
void DenseHorizontalPass256(const int32_t* Sums, const TKernelDenseTaps& Plan, bool Clamp,
                            TColor32* Out) {
  using W = TVector128;
  const int32_t stride = DenseTapStride(Plan.Taps);
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  for (int32_t i = 0; i < Plan.Count; ++i) {
    const int32_t* s = Sums + 4 * ptrdiff_t(Plan.Bases[i]);
    const int32_t* w = Plan.Weights + ptrdiff_t(i) * stride;
    __m256i acc = _mm256_setzero_si256();
    for (int32_t t = 0; t < stride; t += 2) {
      const __m256i weights = _mm256_permutevar8x32_epi32(
          _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + t))), spread);
      acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(Load(s + 4 * t), weights));
    }
    const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    W::StoreLaneBytes(Out + i, ChannelBytes<W>(sums, Clamp));
  }
}

struct TGather256 {
  static constexpr int32_t kPixels = 8;
  static void Store(TColor32* Out, __m256i V) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), V); }
  static __m256i Indexes(const int32_t* C) { return _mm256_sub_epi32(Load(C), _mm256_set1_epi32(C[0])); }
  static __m256i PickOne(const TColor32* P, __m256i Index) {
    return _mm256_permutevar8x32_epi32(Load(P), Index);
  }
  static __m256i PickTwo(const TColor32* P, __m256i Index) { return PickFromTwo(P, Index); }
  static int32_t Uniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
    return GatherUniform(Row, Plan, Out);
  }
};

}  // namespace

void InstallAVX2ResampleHelpers(TResampleHelpers& Set) {
  Install128BitKernelPasses(Set);
  // The kernel passes 256 bits wide where that saves work.
  Set.VerticalPass = VerticalPassVector<TVector256>;
  Set.DenseRowSums = DenseRowSums256;
  Set.SplitColumnPack = SplitColumnPack<TVector256>;
  Set.DenseHorizontalPass = DenseHorizontalPass256;
  Set.GatherRow = GatherRowInBlocks<TGather256>;
  Set.BlockRow = BlockRowVector<TVector256>;
  Set.InterpolateRows = InterpolateRowsVector<TVector256>;
  Set.InterpolateColumns = InterpolateColumnsVector<TVector256, TAcross256>;
}
