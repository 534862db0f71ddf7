// The resampling helpers of the AVX2 level: the kernel passes with the
// SSE4.1 forms of the 128-bit operations, and the nearest row gather with
// AVX2 permutes, eight destination pixels from one or two 8-pixel loads.
// Rows whose groups are all alike keep their permute in registers; other
// rows derive it from the column map itself. The draft block rows with
// 256-bit vectors.
#include "raster/resample/block_rows.h"
#include "raster/resample/gather_blocks.h"
#include "raster/resample/kernel_vectors.h"
#include "raster/resample/resample_sets.h"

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
  Set.GatherRow = GatherRowInBlocks<TGather256>;
  Set.BlockRow = BlockRowVector<TVector256>;
}
