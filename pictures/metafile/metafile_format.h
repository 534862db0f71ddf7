#pragma once

#include "pictures/byte_view.h"
#include "pictures/metafile/metafile_sink.h"
#include "pictures/read_limits.h"

#include <cstdint>
#include <memory>

// The header facts of a metafile: the picture's size at 96 pixels per inch
// and the frame its drawing fills, in the units of its reference device.
struct TMetafileHeader {
  bool Enhanced = true;
  int32_t Width = 0;
  int32_t Height = 0;
  TGdiBox Frame;
  // How the mapping modes of fixed units reach the reference device.
  double DevicePerInchX = 96;
  double DevicePerInchY = 96;
  // Windows metafiles start with their window on WindowBox (the placeable
  // box, or the first window the file sets) shown on the frame.
  bool WindowOnFrame = false;
  TGdiBox WindowBox;
  uint32_t Handles = 0;
  size_t FirstRecord = 0;
  size_t End = 0;
};

// Both readers check every record against the file and every count against
// its record before reading a field, raise EInvalidGraphic for anything
// malformed, and hand the drawing records to Sink in file order.
TMetafileHeader ReadEmfHeader(const TByteView& File);
void PlayEmf(const TByteView& File, const TMetafileHeader& Header, TGdiSink& Sink);

bool IsPlaceableWmf(const TByteView& File);
TMetafileHeader ReadWmfHeader(const TByteView& File);
void PlayWmf(const TByteView& File, const TMetafileHeader& Header, TGdiSink& Sink);

bool IsEmf(const TByteView& File);

// A bitmap embedded in a record: its header with the colour table (Info)
// and its pixels (Bits), read by the bitmap decoder with its checks, or by
// the JPEG and PNG readers when its pixels are such a picture. With
// PaletteIndices its colour table holds 16-bit indices into the logical
// palette, which the pixels keep (TGdiBitmap::PaletteIndices).
std::shared_ptr<const TGdiBitmap> DecodeDib(const TByteView& Info, const TByteView& Bits,
                                            bool PaletteIndices = false);
// The bytes of header and colour table at the start of a packed bitmap.
size_t PackedDibHeaderSize(const TByteView& Dib, bool PaletteIndices = false);

// A record whose embedded bitmap cannot be read. The readers skip that
// record alone and tell the sink (TGdiSink::RecordSkipped); the rest of
// the file plays.
class EBadEmbeddedBitmap : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

// Runs Read, which reads a record's embedded bitmap; any failure of it
// becomes EBadEmbeddedBitmap with the same message.
template <class Read>
auto ReadEmbeddedBitmap(Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const EBadEmbeddedBitmap&) {
    throw;
  } catch (const EInvalidGraphic& e) {
    throw EBadEmbeddedBitmap(e.Message());
  }
}

// Playback stops with this message once it has drawn more than its budget.
inline constexpr const char* kMetafileTooSlow = "The metafile takes too long to draw";

// Pictures inside a metafile are drawn into it at its size; no real one
// is larger than this.
constexpr uint64_t kMaxEmbeddedPixels = ReadLimit(uint64_t(1) << 24);
// A logical palette holds at most this many entries.
constexpr uint64_t kMaxPaletteEntries = 65536;

// Sizes past these are refused: no picture this tool handles needs more.
constexpr int32_t kMaxMetafileSide = 32768;
constexpr uint64_t kMaxMetafilePixels = ReadLimit(uint64_t(1) << 26);
