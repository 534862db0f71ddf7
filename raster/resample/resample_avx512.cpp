// The resampling helpers of the AVX-512 level: the kernel resampler's
// downward pass with 512-bit vectors, four pixels' channel sums per
// multiplication, and the nearest row gather with 512-bit permutes, sixteen
// destination pixels from one, two or four 16-pixel loads. Rows whose groups
// are all alike keep their permute in a register; other rows derive it from
// the column map itself.
#include "raster/resample/block_rows.h"
#include "raster/resample/gather_blocks.h"
#include "raster/resample/kernel_vectors.h"
#include "raster/resample/resample_sets.h"

#include <cstddef>

namespace {

inline __m512i Load(const void* P) { return _mm512_loadu_si512(P); }

// Pixels Index (0..63) of the 64 from P, as sixteen lanes.
inline __m512i PickFromFour(const TColor32* P, __m512i Index) {
  const __m512i low = _mm512_permutex2var_epi32(Load(P), Index, Load(P + 16));
  const __m512i high = _mm512_permutex2var_epi32(Load(P + 32), Index, Load(P + 48));
  return _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(Index, _mm512_set1_epi32(32)), low, high);
}

// Rows of alike groups: returns the pixels done. Alike groups repeat their
// columns' offsets from the first column, so the first sixteen columns give
// the permute of every step. Sixteen pixels come from two loads when they
// lie within 32, from four when within 64 (reductions down to a quarter).
int32_t GatherUniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t first = Plan.Columns[0];
  const int32_t last = Plan.Columns[15] - first;
  const int32_t reach = last < 32 ? 32 : last < 64 ? 64 : 0;
  if (reach == 0) return 0;
  const __m512i index = _mm512_sub_epi32(Load(Plan.Columns), _mm512_set1_epi32(first));
  const int64_t count = Plan.Count, rowLength = Plan.RowLength;
  const ptrdiff_t advance = 4 * ptrdiff_t(Plan.UniformStep);
  const TColor32* p = Row + first;
  int64_t done = 0;
  if (reach == 32) {
    for (; done + 16 <= count && (p - Row) + 32 <= rowLength; done += 16, p += advance)
      _mm512_storeu_si512(Out + done, _mm512_permutex2var_epi32(Load(p), index, Load(p + 16)));
  } else {
    for (; done + 16 <= count && (p - Row) + 64 <= rowLength; done += 16, p += advance)
      _mm512_storeu_si512(Out + done, PickFromFour(p, index));
  }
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
