#pragma once

#include "platform/graphic_errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Little-endian loads from raw bytes, for the hot row loops of the readers
// once a whole row has been checked against the file.
inline uint16_t LoadLE16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
inline uint32_t LoadLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A bounded window on little-endian file data. Every read is checked against
// the window, so a reader that forgets a check raises EInvalidGraphic
// instead of reading past the data; readers still check sizes first to give
// the precise reason.
class TByteView {
public:
  TByteView(const uint8_t* Data, size_t Size, std::string Kind)
      : data_(Data), size_(Size), kind_(std::move(Kind)) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Has(size_t At, size_t Count) const { return At <= size_ && Count <= size_ - At; }

  uint8_t U8(size_t At) const { return *Need(At, 1); }
  uint16_t U16(size_t At) const { return LoadLE16(Need(At, 2)); }
  uint32_t U32(size_t At) const { return LoadLE32(Need(At, 4)); }
  int16_t I16(size_t At) const { return int16_t(U16(At)); }
  int32_t I32(size_t At) const { return int32_t(U32(At)); }

  TByteView Sub(size_t At, size_t Count) const { return TByteView(Need(At, Count), Count, kind_); }

  [[noreturn]] void Fail(const std::string& Reason) const {
    throw EInvalidGraphic(kind_ + " is not valid: " + Reason);
  }

private:
  const uint8_t* Need(size_t At, size_t Count) const {
    if (!Has(At, Count)) Fail("its data ends in the middle of a field");
    return data_ + At;
  }

  const uint8_t* data_;
  size_t size_;
  std::string kind_;
};
