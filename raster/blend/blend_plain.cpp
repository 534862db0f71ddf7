// The plain set: 32-bit integer arithmetic only. It fills every slot of the
// table; the levels above it override what they provide.
#include "raster/blend/merge_routines.h"
#include "raster/blend/routine_sets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
namespace routines {

constexpr uint32_t kRedBlue = 0x00FF00FF;
constexpr uint32_t kAlphaGreen = 0xFF00FF00;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kRound = 0x00800080;

// (x * w + 128) shr 8 for the four bytes of X, two bytes per multiplication:
// each 16-bit lane holds at most 255 * 255 + 128, so no lane carries.
inline TColor32 Scale(TColor32 X, uint32_t W) {
  const uint32_t redBlue = (((X & kRedBlue) * W + kRound) >> 8) & kRedBlue;
  const uint32_t alphaGreen = (((X & kAlphaGreen) >> 8) * W + kRound) & kAlphaGreen;
  return redBlue | alphaGreen;
}

// The same for red, green and blue; the alpha byte comes out 0.
inline TColor32 ScaleColour(TColor32 X, uint32_t W) {
  const uint32_t redBlue = (((X & kRedBlue) * W + kRound) >> 8) & kRedBlue;
  const uint32_t green = (((X & kGreen) >> 8) * W + kRound) & kGreen;
  return redBlue | green;
}

// Per byte ((x * w + 128) shr 8) + ((y * (255 - w) + 128) shr 8): the two
// products are rounded separately. The colour-only form gives alpha 0.
inline TColor32 Mix(TColor32 X, TColor32 Y, uint32_t W) {
  return Scale(X, W) + Scale(Y, W ^ 255);
}

inline TColor32 MixColour(TColor32 X, TColor32 Y, uint32_t W) {
  return ScaleColour(X, W) + ScaleColour(Y, W ^ 255);
}

inline uint32_t MasterWeight(uint32_t Alpha, uint32_t M) { return ((M + 1) * Alpha) >> 8; }

inline void BlendInPlace(TColor32 F, TColor32* P) {
  const uint32_t a = F >> 24;
  if (a == 0) return;
  *P = a == 255 ? F : Mix(F, *P, a);
}

inline void BlendMasterInPlace(TColor32 F, TColor32* P, uint32_t M) {
  const uint32_t a = F >> 24;
  if (a == 0) return;
  const uint32_t w = MasterWeight(a, M);
  if (w == 0) return;
  *P = MixColour(F, *P, w);
}

TColor32 CombinePixel(TColor32 X, TColor32 Y, uint32_t W) {
  if (W == 0) return Y;
  if (W == 255) return X;
  return Mix(X, Y, W);
}

void CombinePixelInPlace(TColor32 X, TColor32* P, uint32_t W) {
  if (W == 0) return;
  *P = W == 255 ? X : MixColour(X, *P, W);
}

TColor32 BlendPixel(TColor32 F, TColor32 B) {
  const uint32_t a = F >> 24;
  if (a == 255) return F;
  if (a == 0) return B;
  return Mix(F, B, a);
}

void BlendPixelInPlace(TColor32 F, TColor32* P) { BlendInPlace(F, P); }

TColor32 BlendPixelMaster(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t a = F >> 24;
  if (a == 0) return B;
  const uint32_t w = MasterWeight(a, M);
  if (w == 0) return B;
  return MixColour(F, B, w);
}

void BlendPixelMasterInPlace(TColor32 F, TColor32* P, uint32_t M) { BlendMasterInPlace(F, P, M); }

// Runs of transparent and of opaque pixels are passed over or copied in
// loops of their own, two pixels per test, which keeps the branch predictor
// on the run.
void BlendRow(const TColor32* Src, TColor32* Dst, int32_t Count) {
  constexpr uint64_t kTwoAlphas = 0xFF000000FF000000;
  int32_t i = 0;
  while (i < Count) {
    const uint32_t a = Src[i] >> 24;
    if (a == 0) {
      ++i;
      for (uint64_t two; i + 2 <= Count; i += 2) {
        std::memcpy(&two, Src + i, sizeof two);
        if ((two & kTwoAlphas) != 0) break;
      }
      while (i < Count && Src[i] < 0x01000000) ++i;
    } else if (a == 255) {
      Dst[i] = Src[i];
      ++i;
      for (uint64_t two; i + 2 <= Count; i += 2) {
        std::memcpy(&two, Src + i, sizeof two);
        if ((two & kTwoAlphas) != kTwoAlphas) break;
        std::memcpy(Dst + i, &two, sizeof two);
      }
      while (i < Count && Src[i] >= 0xFF000000) {
        Dst[i] = Src[i];
        ++i;
      }
    } else {
      // Alphas 1..254 are exactly those with a - 1 below 254.
      uint32_t w = a;
      do {
        Dst[i] = Mix(Src[i], Dst[i], w);
        ++i;
      } while (i < Count && (w = Src[i] >> 24) - 1 < 254);
    }
  }
}

void BlendRowMaster(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
  for (int32_t i = 0; i < Count; ++i) BlendMasterInPlace(Src[i], Dst + i, M);
}

}  // namespace routines

// The merge.

// 65,536 div Ra for every result alpha; entry 0 is never used.
constexpr std::array<uint32_t, 256> kScale = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t r = 1; r < 256; ++r) t[r] = 65536 / r;
  return t;
}();

// Steps 2 to 4 of the merge, with Fa = 0 allowed (then Ra = Ba): P is
// b' + floor((f - b') * Fa / 256), which the arithmetic shift rounds down.
TColor32 MergeByAlpha(TColor32 F, TColor32 B, int32_t Fa, int32_t Ba) {
  const int32_t ra = Fa + Ba - (Fa * Ba) / 255;
  const int32_t s = int32_t(kScale[ra]);
  TColor32 result = TColor32(ra) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t f = int32_t(F >> shift) & 0xFF;
    const int32_t b = ((int32_t(B >> shift) & 0xFF) * Ba) >> 8;
    const int32_t p = b + (((f - b) * Fa) >> 8);
    result |= TColor32((p * s) >> 8) << shift;
  }
  return result;
}

TColor32 Merge(TColor32 F, TColor32 B) {
  const uint32_t fa = F >> 24;
  const uint32_t ba = B >> 24;
  if (fa == 255) return F;
  if (fa == 0) return B;
  if (ba == 0) return F;
  return MergeByAlpha(F, B, int32_t(fa), int32_t(ba));
}

TColor32 MergeMaster(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t fa = F >> 24;
  if (fa == 255 && M == 255) return F;
  if (fa == 255 && M == 0) return B;
  if (fa == 0) return B;
  // Only the low byte of an out-of-range weight is kept, as in the alpha
  // byte it goes into, so that it cannot index past the scale table.
  const uint32_t w = ((fa * M) / 255) & 255;
  const TColor32 weighted = WithAlphaByte(F, w);
  if (w == 255) return weighted;
  const uint32_t ba = B >> 24;
  if (ba == 0) return weighted;
  return MergeByAlpha(F, B, int32_t(w), int32_t(ba));
}

// The channel operations, byte by byte.
namespace routines {

// Applies Op to the four byte pairs of C1 and C2; Op returns 0..255.
template <typename Op>
inline TColor32 PerByte(TColor32 C1, TColor32 C2, Op op) {
  TColor32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t c1 = int32_t(C1 >> shift) & 0xFF;
    const int32_t c2 = int32_t(C2 >> shift) & 0xFF;
    result |= TColor32(op(c1, c2)) << shift;
  }
  return result;
}

TColor32 ChannelAdd(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min(a + b, 255); });
}

TColor32 ChannelSubtract(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::max(a - b, 0); });
}

TColor32 ChannelProduct(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return (a * b) >> 8; });
}

// The second operand divided by the first; a zero divisor gives 255.
TColor32 ChannelDivide(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2,
                 [](int32_t a, int32_t b) { return a == 0 ? 255 : std::min((b * 256) / a, 255); });
}

TColor32 ChannelModulate(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min((a * b) >> 8, 255); });
}

TColor32 ChannelMax(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::max(a, b); });
}

TColor32 ChannelMin(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min(a, b); });
}

TColor32 ChannelDifference(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return a > b ? a - b : b - a; });
}

TColor32 ChannelExclusion(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return a + b - ((a * b) >> 7); });
}

void ReplaceAlphaRow(const TColor32* Colours, const uint8_t* Alphas, TColor32* Out, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) Out[i] = (Colours[i] & 0x00FFFFFF) | TColor32(Alphas[i]) << 24;
}

// A piece of the row at a time through a small row of its own.
void BlendRowWeights(const TColor32* Src, const uint8_t* Weights, TColor32* Dst, int32_t Count) {
  constexpr int32_t kPiece = 256;
  TColor32 piece[kPiece];
  for (int32_t i = 0; i < Count; i += kPiece) {
    const int32_t n = std::min(kPiece, Count - i);
    ReplaceAlphaRow(Src + i, Weights + i, piece, n);
    BlendRow(piece, Dst + i, n);
  }
}

}  // namespace routines
}  // namespace

void InstallPlainBlendRoutines(TBlendRoutineSet& Set) {
  QUORVANE_MIX_SLOTS(QUORVANE_OVERRIDE_SLOT)
  TMergeRoutines<Merge, MergeMaster>::Install(Set);
  QUORVANE_CHANNEL_SLOTS(QUORVANE_OVERRIDE_SLOT)
  QUORVANE_PLAIN_CHANNEL_SLOTS(QUORVANE_OVERRIDE_SLOT)
  QUORVANE_ALPHA_SLOTS(QUORVANE_OVERRIDE_SLOT)
}
