// The kernel resampler's downward pass over rows of sums with 512-bit
// vectors: four pixels' channel sums per multiplication. Integer arithmetic
// without overflow is exact, so this gives the plain pass's results bit for
// bit.
#include "raster/resample/resample_helpers_sets.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

namespace {

inline __m128i PackChannels(__m512i Acc, bool Clamp) {
  const __m512i high = _mm512_set1_epi32(0xFF0000);
  if (Clamp) Acc = _mm512_min_epi32(_mm512_max_epi32(Acc, _mm512_setzero_si512()), high);
  // Each channel is 0..255 after the shift, so narrowing keeps it whole.
  return _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_and_si512(Acc, high), 16));
}

// Eight pixels per step; the last step loads only the lanes of the pixels
// that remain.
void ColumnPackAVX512(const int32_t* const* Rows, const int32_t* Weights, int32_t TapCount,
                      int32_t Count, bool Clamp, TColor32* Out) {
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    __m512i acc0 = _mm512_setzero_si512(), acc1 = _mm512_setzero_si512();
    for (int32_t t = 0; t < TapCount; ++t) {
      const int32_t* sums = Rows[t] + 4 * ptrdiff_t(i);
      const __m512i w = _mm512_set1_epi32(Weights[t]);
      acc0 = _mm512_add_epi32(acc0, _mm512_mullo_epi32(_mm512_loadu_si512(sums), w));
      acc1 = _mm512_add_epi32(acc1, _mm512_mullo_epi32(_mm512_loadu_si512(sums + 16), w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), PackChannels(acc0, Clamp));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i + 4), PackChannels(acc1, Clamp));
  }
  for (; i < Count; i += 4) {
    const int32_t n = std::min(Count - i, 4);
    const __mmask16 lanes = __mmask16((1u << (4 * n)) - 1);
    __m512i acc = _mm512_setzero_si512();
    for (int32_t t = 0; t < TapCount; ++t) {
      const __m512i sums = _mm512_maskz_loadu_epi32(lanes, Rows[t] + 4 * ptrdiff_t(i));
      acc = _mm512_add_epi32(acc, _mm512_mullo_epi32(sums, _mm512_set1_epi32(Weights[t])));
    }
    alignas(16) TColor32 last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), PackChannels(acc, Clamp));
    std::copy_n(last, n, Out + i);
  }
}

}  // namespace

void InstallAVX512KernelPass(TResampleHelpers& Set) { Set.ColumnPack = ColumnPackAVX512; }
