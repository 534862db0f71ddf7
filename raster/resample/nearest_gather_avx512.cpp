// The nearest row gather with 512-bit permutes: sixteen destination pixels
// from one, two or four 16-pixel loads. Rows whose groups are all alike keep their
// permute in a register; other rows derive it from the column map itself.
#include "raster/resample/resample_helpers_sets.h"

#include <immintrin.h>

namespace {

inline __m512i Load(const void* P) { return _mm512_loadu_si512(P); }

// Pixels Index (0..63) of the 64 from P, as sixteen lanes.
inline __m512i PickFromFour(const TColor32* P, __m512i Index) {
  const __m512i low = _mm512_permutex2var_epi32(Load(P), Index, Load(P + 16));
  const __m512i high = _mm512_permutex2var_epi32(Load(P + 32), Index, Load(P + 48));
  return _mm512_mask_blend_epi32(_mm512_cmpge_epi32_mask(Index, _mm512_set1_epi32(32)), low, high);
}

// Rows of alike groups: returns the pixels done. Sixteen pixels come from
// two loads when they lie within 32, from four when within 64 (reductions
// down to a quarter).
int32_t GatherUniform(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t step = Plan.UniformStep;
  const TGatherGroup& g = Plan.Groups[0];
  // Offsets of the sixteen pixels of four groups from the first group's
  // first pixel.
  int32_t offsets[16];
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t k = 0; k < 4; ++k) offsets[4 * j + k] = Plan.Columns[k] - g.First + j * step;
  const int32_t reach = offsets[15] < 32 ? 32 : offsets[15] < 64 ? 64 : 0;
  if (reach == 0) return 0;
  const __m512i index = Load(offsets);
  const TColor32* p = Row + g.First;
  int32_t done = 0;
  for (; done + 16 <= Plan.Count && (p - Row) + reach <= Plan.RowLength; done += 16, p += 4 * step)
    _mm512_storeu_si512(Out + done, reach == 32 ? _mm512_permutex2var_epi32(Load(p), index, Load(p + 16))
                                                : PickFromFour(p, index));
  return done;
}

int32_t GatherBlocks(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  int32_t done = 0;
  for (; done + 16 <= Plan.Count; done += 16) {
    const int32_t* c = Plan.Columns + done;
    const int32_t first = c[0];
    const int64_t span = int64_t(c[15]) - first;
    const __m512i index = _mm512_sub_epi32(Load(c), _mm512_set1_epi32(first));
    if (span < 16 && int64_t(first) + 16 <= Plan.RowLength) {
      _mm512_storeu_si512(Out + done, _mm512_permutexvar_epi32(index, Load(Row + first)));
    } else if (span < 32 && int64_t(first) + 32 <= Plan.RowLength) {
      _mm512_storeu_si512(Out + done,
                          _mm512_permutex2var_epi32(Load(Row + first), index, Load(Row + first + 16)));
    } else {
      for (int32_t k = 0; k < 16; ++k) Out[done + k] = Row[c[k]];
    }
  }
  return done;
}

void GatherRowAVX512(const TColor32* Row, const TGatherPlan& Plan, TColor32* Out) {
  const int32_t done =
      Plan.UniformStep > 0 && Plan.Count >= 16 ? GatherUniform(Row, Plan, Out) : 0;
  // The rest, from a group boundary, as a plan of its own.
  TGatherPlan rest = Plan;
  rest.Columns += done;
  rest.Count -= done;
  rest.Groups += done / 4;
  rest.UniformStep = 0;
  const int32_t blocks = GatherBlocks(Row, rest, Out + done);
  for (int32_t i = done + blocks; i < Plan.Count; ++i) Out[i] = Row[Plan.Columns[i]];
}

}  // namespace

void InstallAVX512Gather(TResampleHelpers& Set) { Set.GatherRow = GatherRowAVX512; }
