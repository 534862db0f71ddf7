#pragma once

// Builds metafiles record by record for the tests: enhanced metafiles with
// a frame and a reference device of 96 pixels per inch, and Windows
// metafiles with or without a placeable header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mf {

inline void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(uint8_t(V));
  Out.push_back(uint8_t(V >> 8));
}
inline void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(V >> (8 * i)));
}

// Little-endian bytes of records that hold more than whole fields (text,
// bitmaps): appended in order, then padded by the writer.
class Bytes {
public:
  Bytes& U8(uint32_t V) { return out_.push_back(uint8_t(V)), *this; }
  Bytes& U16(uint32_t V) { return Put16(out_, V), *this; }
  Bytes& U32(uint32_t V) { return Put32(out_, V), *this; }
  Bytes& Raw(const std::vector<uint8_t>& V) { return out_.insert(out_.end(), V.begin(), V.end()), *this; }
  Bytes& Text16(const std::u16string& V) {
    for (char16_t c : V) U16(c);
    return *this;
  }
  Bytes& Text8(const std::string& V) {
    for (char c : V) U8(uint8_t(c));
    return *this;
  }
  Bytes& Pad(std::size_t Multiple) {
    while (out_.size() % Multiple != 0) out_.push_back(0);
    return *this;
  }
  std::size_t Size() const { return out_.size(); }
  const std::vector<uint8_t>& Get() const { return out_; }

private:
  std::vector<uint8_t> out_;
};

// A bitmap as the records carry it: its header with the colour table, and
// its pixels.
struct DibParts {
  std::vector<uint8_t> Info, Bits;

  // Header, table and pixels in one, as the Windows records hold them.
  std::vector<uint8_t> Packed() const {
    std::vector<uint8_t> all = Info;
    all.insert(all.end(), Bits.begin(), Bits.end());
    return all;
  }
};

// 32 bits a pixel (0x00RRGGBB, rows as stored: bottom-up for a positive
// height).
inline DibParts Dib32Bits(int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels) {
  Bytes info, bits;
  info.U32(40).U32(uint32_t(Width)).U32(uint32_t(Height)).U16(1).U16(32).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  for (uint32_t p : Pixels) bits.U32(p);
  return {info.Get(), bits.Get()};
}

// 8 bits a pixel whose colour table holds Table: 16-bit palette indices
// (Indices) or colours 0x00RRGGBB; each row of Rows padded to 4 bytes.
inline DibParts Dib8Bits(int32_t Width, const std::vector<uint32_t>& Table, bool Indices,
                         const std::vector<std::vector<uint8_t>>& Rows) {
  Bytes info, bits;
  info.U32(40).U32(uint32_t(Width)).U32(uint32_t(Rows.size())).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0);
  info.U32(uint32_t(Table.size())).U32(0);
  for (uint32_t t : Table) Indices ? info.U16(t) : info.U32(t);
  for (const auto& row : Rows) bits.Raw(row).Pad(4);
  return {info.Get(), bits.Get()};
}

// A picture file (JPEG: Compression 4, PNG: 5) carried as a bitmap's
// pixels, its size given in the header.
inline DibParts DibOfPicture(uint32_t Compression, int32_t Width, int32_t Height, const std::vector<uint8_t>& File) {
  Bytes info;
  info.U32(40).U32(uint32_t(Width)).U32(uint32_t(Height)).U16(1).U16(0).U32(Compression);
  info.U32(uint32_t(File.size())).U32(0).U32(0).U32(0).U32(0);
  return {info.Get(), File};
}

class EmfWriter {
public:
  // Each value of Fields is one 32-bit field after the type and size.
  EmfWriter& Add(uint32_t Type, const std::vector<int32_t>& Fields = {}) {
    Put32(records_, Type);
    Put32(records_, uint32_t(8 + 4 * Fields.size()));
    for (int32_t f : Fields) Put32(records_, uint32_t(f));
    ++count_;
    return *this;
  }
  // A record of the given bytes after the type and size, padded to whole
  // 32-bit words.
  EmfWriter& AddBytes(uint32_t Type, Bytes Body) {
    Body.Pad(4);
    Put32(records_, Type);
    Put32(records_, uint32_t(8 + Body.Size()));
    records_.insert(records_.end(), Body.Get().begin(), Body.Get().end());
    ++count_;
    return *this;
  }
  // A record with a size of the test's choosing, whatever it holds.
  EmfWriter& AddRaw(uint32_t Type, uint32_t Size, const std::vector<int32_t>& Fields = {}) {
    Put32(records_, Type);
    Put32(records_, Size);
    for (int32_t f : Fields) Put32(records_, uint32_t(f));
    ++count_;
    return *this;
  }

  // Frame in hundredths of a millimetre; the reference device has 96
  // pixels per inch (960 pixels on 254 millimetres).
  std::vector<uint8_t> Bytes(int32_t FrameRight, int32_t FrameBottom, bool WithEof = true) const {
    std::vector<uint8_t> records = records_;
    if (WithEof) {
      Put32(records, 14);
      Put32(records, 20);
      Put32(records, 0);
      Put32(records, 0x10);
      Put32(records, 20);
    }
    std::vector<uint8_t> out;
    Put32(out, 1);
    Put32(out, 88);
    for (int64_t v : {int64_t(0), int64_t(0), int64_t(FrameRight) * 96 / 2540, int64_t(FrameBottom) * 96 / 2540})
      Put32(out, uint32_t(v));
    for (int32_t v : {0, 0, FrameRight, FrameBottom}) Put32(out, uint32_t(v));
    Put32(out, 0x464D4520);
    Put32(out, 0x10000);
    Put32(out, uint32_t(88 + records.size()));
    Put32(out, count_ + 2);
    Put16(out, Handles);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int32_t v : {960, 960, 254, 254}) Put32(out, uint32_t(v));
    out.insert(out.end(), records.begin(), records.end());
    return out;
  }

  uint16_t Handles = 8;

private:
  std::vector<uint8_t> records_;
  uint32_t count_ = 0;
};

class WmfWriter {
public:
  // Each value of Words is one 16-bit parameter, in the file's order.
  WmfWriter& Add(uint16_t Function, const std::vector<int32_t>& Words = {}) {
    return AddRaw(Function, uint32_t(3 + Words.size()), Words);
  }
  // A record of the given parameter bytes, padded to whole words.
  WmfWriter& AddBytes(uint16_t Function, Bytes Params) {
    Params.Pad(2);
    Put32(records_, uint32_t(3 + Params.Size() / 2));
    Put16(records_, Function);
    records_.insert(records_.end(), Params.Get().begin(), Params.Get().end());
    return *this;
  }
  WmfWriter& AddRaw(uint16_t Function, uint32_t SizeInWords, const std::vector<int32_t>& Words = {}) {
    Put32(records_, SizeInWords);
    Put16(records_, Function);
    for (int32_t w : Words) Put16(records_, uint32_t(w));
    return *this;
  }

  std::vector<uint8_t> Plain(bool WithEof = true) const {
    std::vector<uint8_t> records = records_;
    if (WithEof) {
      Put32(records, 3);
      Put16(records, 0);
    }
    std::vector<uint8_t> out;
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, uint32_t((18 + records.size()) / 2));
    Put16(out, Objects);
    Put32(out, 0);
    Put16(out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
  }

  std::vector<uint8_t> Placeable(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom,
                                 uint16_t UnitsPerInch) const {
    std::vector<uint8_t> out;
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    for (int16_t v : {Left, Top, Right, Bottom}) Put16(out, uint16_t(v));
    Put16(out, UnitsPerInch);
    Put32(out, 0);
    uint16_t sum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) sum ^= uint16_t(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    const std::vector<uint8_t> plain = Plain();
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
  }

  uint16_t Objects = 8;

private:
  std::vector<uint8_t> records_;
};

}  // namespace mf
