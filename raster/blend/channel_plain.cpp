/*
 * The channel operations of the plain set, worked out byte by byte on all four bytes, alpha
 * included. One helper takes out each byte pair, applies an integer operation that returns 0..255,
 * and puts the result back at the same position.
 */
#include "raster/blend/plain_set.h"

#include <algorithm>

namespace plain_set {

namespace {

// Applies Op to the four byte pairs of C1 and C2; Op returns 0..255.
template <typename Op>
inline TColor32 PerByte(TColor32 C1, TColor32 C2, Op op) {
  TColor32 result = 0;
  // Shifts 0, 8, 16 and 24 visit the four bytes; the byte at 24 is alpha.
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t c1 = int32_t(C1 >> shift) & 0xFF;
    const int32_t c2 = int32_t(C2 >> shift) & 0xFF;
    result |= TColor32(op(c1, c2)) << shift;
  }
  return result;
}

}  // namespace

TColor32 ChannelAdd(TColor32 C1, TColor32 C2) {
  // Clamped at 255: 200 and 100 give 255.
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min(a + b, 255); });
}

TColor32 ChannelSubtract(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::max(a - b, 0); });
}

TColor32 ChannelProduct(TColor32 C1, TColor32 C2) {
  // The shift divides by 256, not 255, so 255 and 255 give 65,025 shr 8 = 254.
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return (a * b) >> 8; });
}

// The second operand divided by the first; a zero divisor gives 255.
TColor32 ChannelDivide(TColor32 C1, TColor32 C2) {
  // Computes b * 256 div a, clamped: 64 over 128 gives 128, and any b at or above a gives 255.
  return PerByte(C1, C2,
                 [](int32_t a, int32_t b) { return a == 0 ? 255 : std::min((b * 256) / a, 255); });
}

TColor32 ChannelModulate(TColor32 C1, TColor32 C2) {
  // The clamp never acts, since (a * b) shr 8 is at most 254.
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min((a * b) >> 8, 255); });
}

TColor32 ChannelMax(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::max(a, b); });
}

TColor32 ChannelMin(TColor32 C1, TColor32 C2) {
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return std::min(a, b); });
}

TColor32 ChannelDifference(TColor32 C1, TColor32 C2) {
  // Per byte |a - b|: 10 and 250 give 240.
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return a > b ? a - b : b - a; });
}

TColor32 ChannelExclusion(TColor32 C1, TColor32 C2) {
  // Computes a + b - (a * b) shr 7: 255 and 255 give 510 - 508 = 2; 128 and 128 give 128.
  return PerByte(C1, C2, [](int32_t a, int32_t b) { return a + b - ((a * b) >> 7); });
}

}  // namespace plain_set
