// The resampling helpers of the AVX-512 level: the kernel resampler's
// downward pass with 512-bit vectors, four pixels' channel sums per
// multiplication, and the nearest row gather with 512-bit permutes, sixteen
// destination pixels from one, two or four 16-pixel loads. Rows whose groups
// are all alike keep their permute in a register; other rows derive it from
// the column map itself. The draft block rows with 512-bit vectors.
#include "raster/resample/block_rows.h"
#include "raster/resample/gather_blocks.h"
#include "raster/resample/kernel_vectors.h"
#include "raster/resample/resample_sets.h"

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
  Set.ColumnPack = ColumnPackVector<TVector512>;
  Set.GatherRow = GatherRowInBlocks<TGather512>;
  Set.BlockRow = BlockRowVector<TVector512>;
}
