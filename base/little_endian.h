#pragma once

#include <cstdint>

// Little-endian fields of file formats and streamed data, read and written a
// byte at a time so that neither alignment nor the host's byte order matters.
// Bounds are the caller's (the picture readers go through their bounded byte
// view).
inline uint16_t GetLE16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
inline uint32_t GetLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
inline void PutLE16(uint8_t* P, uint16_t Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
}
inline void PutLE32(uint8_t* P, uint32_t Value) {
  for (int i = 0; i < 4; ++i) P[i] = uint8_t(Value >> (8 * i));
}
