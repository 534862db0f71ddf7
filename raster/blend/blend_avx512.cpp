// The row loops of the "MMX set" with 512-bit vectors, 32 pixels per step.
#include "raster/blend/mix_kernels.h"
#include "raster/blend/routine_sets.h"

namespace {

QUORVANE_VECTOR_OPS(TVector512Ops, __m512i, _mm512, si512, (_mm512_test_epi32_mask(X, X) == 0));

struct TVector512 : TVector512Ops {
  static __m512i MulHighRound16(__m512i A, __m512i B) { return _mm512_mulhrs_epi16(A, B); }
  // Each pixel's alpha byte in the low bytes of both its 16-bit halves.
  static __m512i AlphaPairs(__m512i S) {
    const __m128i pick = _mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm512_shuffle_epi8(S, _mm512_broadcast_i32x4(pick));
  }
};

}  // namespace

void InstallAVX512RowRoutines(TBlendRoutineSet& Set) {
  Set.BlendRow = BlendRowVector<TVector512, 2>;
  Set.BlendRowMaster = BlendRowMasterVector<TVector512, 2>;
}
