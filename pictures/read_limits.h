#pragma once

#include <algorithm>
#include <cstdint>

// The most pixels a picture reader decodes: 2^28, a gigabyte of 32-bit
// storage, far past any texture and what a bitmap can hold. Fuzzing builds
// define QUORVANE_FUZZ_MAX_PIXELS to a small count, so that the fuzzer spends
// its time on the structure of files rather than on filling huge pictures.
#ifdef QUORVANE_FUZZ_MAX_PIXELS
inline constexpr uint64_t kMaxReadPixels = QUORVANE_FUZZ_MAX_PIXELS;
#else
inline constexpr uint64_t kMaxReadPixels = uint64_t(1) << 28;
#endif

// A reader's own, smaller limit, lowered in fuzzing builds as above.
constexpr uint64_t ReadLimit(uint64_t Pixels) { return std::min(Pixels, kMaxReadPixels); }
