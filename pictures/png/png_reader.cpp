#include "pictures/png/png_codec.h"

#include "pictures/graphic_errors.h"
#include "pictures/png/libpng_messages.h"
#include "pictures/png/png_samples.h"
#include "pictures/read_limits.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

// The pixels come out as Qt's PNG reader gave them to the program before:
// the same libpng header facts, and the same choices where the format
// leaves room (how a transparent grey level shows, how 16 bits round, what
// a palette index past the palette's end reads as), so that a picture reads
// as it always did. png_test compares the two on every kind of file.

namespace {

// Deflate's densest coding: a match of 258 bytes in two bits, 1032 bytes
// of image data per byte of stream.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

uint32_t ChunkType(const char (&Name)[5]) {
  return BigEndian32(reinterpret_cast<const uint8_t*>(Name));
}

const uint32_t kIdat = ChunkType("IDAT");
const uint32_t kIend = ChunkType("IEND");

std::string ChunkName(uint32_t Type) {
  std::string name(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char(Type >> (24 - 8 * i));
    name[size_t(i)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
  }
  return name;
}

bool IsCritical(uint32_t Type) { return (Type & 0x20000000u) == 0; }

// "The picture is 20000 x 20000 pixels; at most 268,435,456 pixels can be
// read", as the other readers refuse such a picture.
std::string TooManyPixels(uint64_t Width, uint64_t Height) {
  std::string limit = std::to_string(kMaxReadPixels);
  for (ptrdiff_t at = ptrdiff_t(limit.size()) - 3; at > 0; at -= 3) limit.insert(size_t(at), ",");
  return "The picture is " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels; at most " + limit +
         " pixels can be read";
}

// ---- libpng: the chunks before the image data ----

struct TMemorySource {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

extern "C" void ReadFromMemory(png_structp Png, png_bytep Out, size_t Count) {
  auto* source = static_cast<TMemorySource*>(png_get_io_ptr(Png));
  if (Count > source->Size - source->At) png_error(Png, "the file ends in the middle of a chunk");
  std::memcpy(Out, source->Data + source->At, Count);
  source->At += Count;
}

// libpng reads the signature and every chunk up to the first image data
// chunk, whose length and type it leaves read. Locals without destructors
// only: an error jumps back here.
bool ReadHeader(png_structp Png, png_infop Info, TPngHeader& Header) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  png_get_IHDR(Png, Info, &Header.Width, &Header.Height, &Header.Depth, &Header.ColorType, &Header.Interlace,
               nullptr, nullptr);
  png_colorp palette = nullptr;
  Header.PaletteCount = 0;
  if (png_get_PLTE(Png, Info, &palette, &Header.PaletteCount) == 0 || palette == nullptr) Header.PaletteCount = 0;
  Header.PaletteCount = std::clamp(Header.PaletteCount, 0, 256);
  if (Header.PaletteCount > 0) std::memcpy(Header.Palette, palette, sizeof(png_color) * size_t(Header.PaletteCount));
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p key = nullptr;
  Header.AlphaCount = 0;
  Header.HasKey = false;
  if (png_get_tRNS(Png, Info, &alpha, &alphaCount, &key) != 0) {
    if (Header.ColorType == PNG_COLOR_TYPE_PALETTE && alpha != nullptr) {
      Header.AlphaCount = std::clamp(alphaCount, 0, 256);
      if (Header.AlphaCount > 0) std::memcpy(Header.Alpha, alpha, size_t(Header.AlphaCount));
    } else if (Header.ColorType != PNG_COLOR_TYPE_PALETTE && key != nullptr) {
      Header.HasKey = true;
      Header.Key = *key;
    }
  }
  return true;
}

struct TLibpngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TLibpngReader() { png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr); }
};

// "reason (warning; warning)": libpng's warnings before an error may
// explain it.
[[noreturn]] void Fail(const std::string& Reason, const std::vector<std::string>& Warnings) {
  std::string message = "The PNG picture cannot be read: " + Reason;
  if (!Warnings.empty()) {
    message += " (";
    for (size_t i = 0; i < Warnings.size(); ++i) message += (i > 0 ? "; " : "") + Warnings[i];
    message += ")";
  }
  throw EInvalidGraphic(message);
}

// ---- The layout of the image data ----

struct TPass {
  uint32_t X0, Y0, DX, DY;
};
constexpr TPass kWhole[] = {{0, 0, 1, 1}};
constexpr TPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t PassSize(uint32_t Size, uint32_t Start, uint32_t Step) {
  return Size > Start ? (Size - Start + Step - 1) / Step : 0;
}

int Channels(int ColorType) {
  switch (ColorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// ---- Unfiltering ----

inline uint8_t Paeth(int A, int B, int C) {
  const int p = B - C, q = A - C;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// Out = the row In unfiltered against Prev (the row above, unfiltered; zeros
// for a pass's first row). Bpp: bytes per complete pixel, at least 1.
template <size_t Bpp>
void UnfilterRow(uint8_t Filter, const uint8_t* In, const uint8_t* Prev, uint8_t* Out, size_t Count) {
  const size_t head = std::min(Bpp, Count);
  switch (Filter) {
    case 0: std::memcpy(Out, In, Count); break;
    case 1:
      std::memcpy(Out, In, head);
      for (size_t i = Bpp; i < Count; ++i) Out[i] = uint8_t(In[i] + Out[i - Bpp]);
      break;
    case 2:
      for (size_t i = 0; i < Count; ++i) Out[i] = uint8_t(In[i] + Prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < head; ++i) Out[i] = uint8_t(In[i] + (Prev[i] >> 1));
      for (size_t i = Bpp; i < Count; ++i) Out[i] = uint8_t(In[i] + ((Out[i - Bpp] + Prev[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < head; ++i) Out[i] = uint8_t(In[i] + Prev[i]);
      for (size_t i = Bpp; i < Count; ++i) Out[i] = uint8_t(In[i] + Paeth(Out[i - Bpp], Prev[i], Prev[i - Bpp]));
      break;
  }
}

using TUnfilter = void (*)(uint8_t, const uint8_t*, const uint8_t*, uint8_t*, size_t);

TUnfilter UnfilterFor(size_t Bpp) {
  switch (Bpp) {
    case 1: return UnfilterRow<1>;
    case 2: return UnfilterRow<2>;
    case 3: return UnfilterRow<3>;
    case 4: return UnfilterRow<4>;
    case 6: return UnfilterRow<6>;
    default: return UnfilterRow<8>;
  }
}

// ---- The image data chunks ----

// The zlib stream of the picture, joined in place from its image data
// chunks.
struct TImageStream {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// Joins the image data chunks that start at Data[First] into one stream at
// Data[First], checking each chunk's CRC, then walks the chunks after them
// up to IEND.
TImageStream JoinImageData(uint8_t* Data, size_t Size, size_t First, std::vector<std::string>& Warnings) {
  TImageStream stream;
  stream.Data = Data + First;
  size_t at = First;
  uint8_t* joined = Data + First;
  // The image data chunks follow one another.
  while (true) {
    const uint32_t length = BigEndian32(Data + at);
    const uint8_t* body = Data + at + 8;
    if (length > PNG_UINT_31_MAX) Fail("IDAT: invalid chunk length", Warnings);
    if (uint64_t(length) + 12 > Size - at) {
      // Cut short: its data are used as far as they go, and the stream
      // shows whether they reach far enough.
      const size_t kept = std::min<size_t>(length, Size - at - 8);
      std::memmove(joined, body, kept);
      stream.Size += kept;
      Warnings.emplace_back("IDAT: the file ends inside this chunk");
      return stream;
    }
    const uint32_t crc = libdeflate_crc32(0, Data + at + 4, size_t(length) + 4);
    if (crc != BigEndian32(body + length)) Fail("IDAT: CRC error", Warnings);
    std::memmove(joined, body, length);
    joined += length;
    stream.Size += length;
    at += size_t(length) + 12;
    if (Size - at < 8 || BigEndian32(Data + at + 4) != kIdat) break;
  }
  // The chunks after the image data: none of them changes the pixels.
  while (true) {
    if (Size - at < 12) {
      Warnings.emplace_back(Size == at ? "IEND: missing, the file ends after the image data"
                                       : "IEND: missing, the file ends inside a chunk");
      return stream;
    }
    const uint32_t length = BigEndian32(Data + at);
    const uint32_t type = BigEndian32(Data + at + 4);
    const std::string name = ChunkName(type);
    if (length > PNG_UINT_31_MAX || uint64_t(length) + 12 > Size - at) {
      Warnings.emplace_back(name + ": the file ends inside this chunk");
      return stream;
    }
    if (libdeflate_crc32(0, Data + at + 4, size_t(length) + 4) != BigEndian32(Data + at + 8 + length))
      Warnings.emplace_back(name + ": CRC error");
    if (type == kIend) return stream;
    if (type == kIdat) {
      Warnings.emplace_back("IDAT: image data after other chunks ignored");
    } else if (IsCritical(type)) {
      Fail(name + ": unknown critical chunk", Warnings);
    }
    at += size_t(length) + 12;
  }
}

// Inflates the stream into exactly OutSize bytes. libdeflate takes the
// common case in one call; a stream it refuses is inflated again by zlib,
// which tells what is wrong. Once every byte of the picture is out, surplus
// data, a missing end or a wrong checksum only give a warning, as in
// libpng.
void Inflate(const TImageStream& Stream, uint8_t* Out, size_t OutSize, std::vector<std::string>& Warnings) {
  static thread_local std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
      decompressor(nullptr, libdeflate_free_decompressor);
  if (!decompressor) {
    decompressor.reset(libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
  }
  if (libdeflate_zlib_decompress(decompressor.get(), Stream.Data, Stream.Size, Out, OutSize, nullptr) ==
      LIBDEFLATE_SUCCESS)
    return;

  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  size_t inLeft = Stream.Size, outLeft = OutSize;
  z.next_in = const_cast<uint8_t*>(Stream.Data);
  z.next_out = Out;
  // zlib counts in 32 bits: the stream goes through in pieces.
  const auto step = [&](size_t& Left, uInt& Avail) { return Avail = uInt(std::min<size_t>(Left, 1u << 30)); };
  int result = Z_OK;
  while (result == Z_OK && outLeft > 0) {
    const uInt in = step(inLeft, z.avail_in), out = step(outLeft, z.avail_out);
    result = inflate(&z, Z_NO_FLUSH);
    inLeft -= in - z.avail_in;
    outLeft -= out - z.avail_out;
    if (result == Z_BUF_ERROR && inLeft > 0 && outLeft > 0) result = Z_OK;
  }
  // Every byte of the picture is there; what follows in the stream (its
  // end and checksum, or more data) no longer changes it.
  uint8_t spare = 0;
  if (result == Z_OK && outLeft == 0) {
    z.next_out = &spare;
    z.avail_out = 1;
    const uInt in = step(inLeft, z.avail_in);
    result = inflate(&z, Z_NO_FLUSH);
    inLeft -= in - z.avail_in;
  }
  const std::string reason = z.msg != nullptr ? z.msg : "damaged image data";
  const bool surplus = z.avail_out == 0 && z.next_out == &spare + 1;
  inflateEnd(&z);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (outLeft > 0) {
    if (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK) Fail("Not enough image data", Warnings);
    Fail("IDAT: " + reason, Warnings);
  }
  if (surplus)
    Warnings.emplace_back("IDAT: Extra compressed data");
  else if (result == Z_BUF_ERROR || result == Z_OK)
    Warnings.emplace_back("IDAT: the image data end before their checksum");
  else if (result != Z_STREAM_END)
    Warnings.emplace_back("IDAT: " + reason);
}

// libpng allocates a chunk's declared length before it reads the chunk:
// the chunks before the image data are checked against the file's end
// first, so that a small file cannot have a gigabyte allocated for it.
void CheckChunksBeforeImage(const uint8_t* Data, size_t Size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Size < 8 || std::memcmp(Data, kSignature, 8) != 0) return;  // libpng tells
  for (size_t at = 8; Size - at >= 8;) {
    const uint32_t length = BigEndian32(Data + at), type = BigEndian32(Data + at + 4);
    if (type == kIdat) return;
    if (length > PNG_UINT_31_MAX || uint64_t(length) + 12 > Size - at)
      Fail(ChunkName(type) + ": the file ends inside this chunk", {});
    at += size_t(length) + 12;
  }
}

TDecodedPng Decode(uint8_t* Data, size_t Size) {
  CheckChunksBeforeImage(Data, Size);
  TDecodedPng png;
  TLibpngMessages messages;
  TLibpngReader reader;
  reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, LibpngError, LibpngWarning);
  if (reader.Png == nullptr) throw std::bad_alloc();
  reader.Info = png_create_info_struct(reader.Png);
  if (reader.Info == nullptr) throw std::bad_alloc();
  // The readers' own pixel limit applies, not libpng's million per side.
  png_set_user_limits(reader.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  TMemorySource source{Data, Size, 0};
  png_set_read_fn(reader.Png, &source, ReadFromMemory);
  auto header = std::make_unique<TPngHeader>();
  if (!ReadHeader(reader.Png, reader.Info, *header))
    Fail(messages.Error.empty() ? "libpng gave up" : messages.Error, messages.Warnings);
  const TPngHeader& h = *header;
  std::vector<std::string>& warnings = messages.Warnings;

  const uint64_t width = h.Width, height = h.Height;
  if (width * height > kMaxReadPixels)
    throw EInvalidGraphic(TooManyPixels(width, height));

  // The layout of the filtered rows, pass by pass.
  const bool interlaced = h.Interlace != PNG_INTERLACE_NONE;
  const std::span<const TPass> passes = interlaced ? std::span<const TPass>(kAdam7) : std::span<const TPass>(kWhole);
  const uint64_t bitsPerPixel = uint64_t(Channels(h.ColorType)) * uint64_t(h.Depth);
  const size_t bpp = size_t(std::max<uint64_t>(bitsPerPixel / 8, 1));
  const auto rowBytes = [&](uint64_t Pixels) { return (Pixels * bitsPerPixel + 7) / 8; };
  uint64_t filtered = 0, widestRow = 0;
  for (const TPass& p : passes) {
    const uint64_t w = PassSize(h.Width, p.X0, p.DX), rows = PassSize(h.Height, p.Y0, p.DY);
    if (w == 0 || rows == 0) continue;
    filtered += rows * (1 + rowBytes(w));
    widestRow = std::max(widestRow, rowBytes(w));
  }

  const TImageStream stream = JoinImageData(Data, Size, source.At - 8, warnings);
  if (filtered / kMaxInflateRatio > stream.Size + 64)
    Fail("the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
             std::to_string(stream.Size) + " bytes of image data can hold",
         warnings);

  TSampleConversion conversion;
  png.Alpha = ChooseConversion(h, conversion);
  png.Width = int32_t(width);
  png.Height = int32_t(height);

  // Rows of up to 4 bytes per pixel are inflated into the end of the
  // pixel block itself and unfiltered from there into its rows: the rows
  // written never reach the filtered rows not yet read, and no second
  // picture-sized buffer is touched.
  const uint64_t pixelBytes = width * height * 4;
  const bool inPlace = !interlaced && filtered <= pixelBytes + height;
  const uint64_t blockBytes = inPlace ? std::max(pixelBytes, filtered) : pixelBytes;
  png.Pixels = AllocateBlock<uint32_t>(size_t((blockBytes + 3) / 4));
  TBlock<uint8_t> separate;
  uint8_t* rows;
  if (inPlace) {
    rows = reinterpret_cast<uint8_t*>(png.Pixels.get()) + (blockBytes - filtered);
  } else {
    separate = AllocateBlock<uint8_t>(size_t(filtered));
    rows = separate.get();
  }
  Inflate(stream, rows, size_t(filtered), warnings);

  // Two unfiltered rows, the current one and the one above it.
  std::vector<uint8_t> lines(size_t(2 * widestRow + 16), 0);
  uint8_t* current = lines.data();
  uint8_t* above = lines.data() + widestRow + 8;
  const TUnfilter unfilter = UnfilterFor(bpp);
  const uint8_t* in = rows;
  uint32_t* pixels = png.Pixels.get();
  for (const TPass& p : passes) {
    const uint32_t w = PassSize(h.Width, p.X0, p.DX), passRows = PassSize(h.Height, p.Y0, p.DY);
    if (w == 0 || passRows == 0) continue;
    const size_t bytes = size_t(rowBytes(w));
    std::memset(above, 0, bytes);
    for (uint32_t y = 0; y < passRows; ++y) {
      const uint8_t filter = in[0];
      if (filter > 4) Fail("bad adaptive filter value", warnings);
      unfilter(filter, in + 1, above, current, bytes);
      in += bytes + 1;
      uint32_t* out = pixels + (size_t(p.Y0) + size_t(y) * p.DY) * size_t(width) + p.X0;
      ConvertRow(conversion, current, w, out, p.DX);
      std::swap(current, above);
    }
  }
  png.Warnings = std::move(warnings);
  return png;
}

}  // namespace

TDecodedPng DecodePng(uint8_t* Data, size_t Size) {
  try {
    return Decode(Data, Size);
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory to decode the PNG picture");
  }
}
