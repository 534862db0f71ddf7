#include "pictures/png/png_codec.h"

#include "pictures/graphic_errors.h"
#include "pictures/png/libpng_messages.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// The rows are cut into strips of whole rows whose size depends only on the
// picture's width and kind, never on the number of threads. Each strip is
// filtered and deflated on its own, ending on a full flush (the last one
// finishes the stream), so the strips' deflate data simply follow one
// another; the zlib header goes before the first and the Adler-32 sum of
// all filtered bytes, combined from the strips' sums, after the last. Each
// strip becomes one image data chunk. Whatever thread encodes a strip, its
// bytes are the same, and so is the file.

namespace {

// Strips of about this many filtered bytes: deflate loses little at each
// strip's start, and two cores share a picture of a few megabytes evenly.
constexpr size_t kStripBytes = size_t(1) << 19;
// Larger strips (a single row of a very wide picture) are written as
// several chunks, each within the format's 2^31 - 1 bytes.
constexpr size_t kMaxChunkBytes = size_t(1) << 30;

const png_byte kIdat[5] = {'I', 'D', 'A', 'T', '\0'};
const png_byte kIend[5] = {'I', 'E', 'N', 'D', '\0'};

// ---- Filtering ----

inline uint8_t Paeth(int A, int B, int C) {
  const int p = B - C, q = A - C;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

uint64_t SumOfMagnitudes(const uint8_t* Row, size_t Count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < Count; ++i) sum += uint32_t(std::abs(int(int8_t(Row[i]))));
  return sum;
}

// Fills the four filtered forms of Cur (sub, up, average, Paeth) against
// Prev and returns the filter whose bytes, read as signed, add up to the
// least magnitude (none counted too): the choice libpng and most encoders
// make, cheap and good on photographs.
template <size_t Bpp>
uint8_t FilterRow(const uint8_t* Cur, const uint8_t* Prev, size_t Count, const std::array<uint8_t*, 5>& Out) {
  const size_t head = std::min(Bpp, Count);
  uint8_t* sub = Out[1];
  uint8_t* up = Out[2];
  uint8_t* average = Out[3];
  uint8_t* paeth = Out[4];
  for (size_t i = 0; i < head; ++i) {
    sub[i] = Cur[i];
    average[i] = uint8_t(Cur[i] - (Prev[i] >> 1));
    paeth[i] = uint8_t(Cur[i] - Prev[i]);
  }
  for (size_t i = Bpp; i < Count; ++i) sub[i] = uint8_t(Cur[i] - Cur[i - Bpp]);
  for (size_t i = 0; i < Count; ++i) up[i] = uint8_t(Cur[i] - Prev[i]);
  for (size_t i = Bpp; i < Count; ++i) average[i] = uint8_t(Cur[i] - ((Cur[i - Bpp] + Prev[i]) >> 1));
  for (size_t i = Bpp; i < Count; ++i) paeth[i] = uint8_t(Cur[i] - Paeth(Cur[i - Bpp], Prev[i], Prev[i - Bpp]));
  uint8_t best = 0;
  uint64_t least = SumOfMagnitudes(Cur, Count);
  for (uint8_t filter = 1; filter < 5; ++filter) {
    const uint64_t sum = SumOfMagnitudes(Out[filter], Count);
    if (sum < least) {
      least = sum;
      best = filter;
    }
  }
  return best;
}

// A row of pixels as the file's samples: red, green, blue, and alpha.
void ToSamples(const uint32_t* In, uint32_t Count, bool Alpha, uint8_t* Out) {
  if (Alpha) {
    for (uint32_t x = 0; x < Count; ++x) {
      const uint32_t p = In[x];
      const uint32_t rgba = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
      std::memcpy(Out + 4 * size_t(x), &rgba, 4);
    }
  } else {
    for (uint32_t x = 0; x < Count; ++x) {
      const uint32_t p = In[x];
      Out[3 * size_t(x)] = uint8_t(p >> 16);
      Out[3 * size_t(x) + 1] = uint8_t(p >> 8);
      Out[3 * size_t(x) + 2] = uint8_t(p);
    }
  }
}

// ---- Strips ----

struct TLayout {
  const uint32_t* Pixels;
  uint32_t Width;
  uint32_t Height;
  bool Alpha;
  size_t RowBytes;  // samples per row, without the filter byte
  uint32_t StripRows;
  size_t StripCount;
  int Level;
};

// One strip deflated: its bytes and the Adler-32 sum of its filtered rows.
struct TStrip {
  std::vector<uint8_t> Bytes;
  uint32_t Adler = 1;
  uint64_t FilteredBytes = 0;
  bool Done = false;
};

// Filters and deflates strips, one at a time, with buffers kept from one
// strip to the next. One per thread.
class TStripEncoder {
public:
  explicit TStripEncoder(const TLayout& Layout) : layout_(Layout) {
    // zlib's largest hash table: on photographs both faster and smaller
    // than its default at the fast levels, for a megabyte per thread.
    if (deflateInit2(&z_, Layout.Level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    const size_t row = Layout.RowBytes + 16;
    rows_.resize(7 * row);
    samples_[0] = rows_.data();
    samples_[1] = rows_.data() + row;
    for (int f = 0; f < 5; ++f) candidates_[size_t(f)] = rows_.data() + (2 + f) * row;
  }
  ~TStripEncoder() { deflateEnd(&z_); }
  TStripEncoder(const TStripEncoder&) = delete;
  TStripEncoder& operator=(const TStripEncoder&) = delete;

  TStrip Encode(size_t Index) {
    const TLayout& l = layout_;
    const uint32_t first = uint32_t(Index) * l.StripRows;
    const uint32_t rows = std::min(l.StripRows, l.Height - first);
    const size_t stride = l.RowBytes + 1;
    filtered_.resize(size_t(rows) * stride);
    uint8_t* above = samples_[0];
    uint8_t* current = samples_[1];
    if (first == 0) {
      std::memset(above, 0, l.RowBytes);
    } else {
      ToSamples(l.Pixels + size_t(first - 1) * l.Width, l.Width, l.Alpha, above);
    }
    for (uint32_t y = 0; y < rows; ++y) {
      ToSamples(l.Pixels + size_t(first + y) * l.Width, l.Width, l.Alpha, current);
      uint8_t* out = filtered_.data() + size_t(y) * stride;
      const uint8_t filter = l.Level == 0 ? 0
                             : l.Alpha    ? FilterRow<4>(current, above, l.RowBytes, candidates_)
                                          : FilterRow<3>(current, above, l.RowBytes, candidates_);
      out[0] = filter;
      std::memcpy(out + 1, filter == 0 ? current : candidates_[filter], l.RowBytes);
      std::swap(above, current);
    }

    TStrip strip;
    strip.FilteredBytes = filtered_.size();
    strip.Adler = uint32_t(libdeflate_adler32(1, filtered_.data(), filtered_.size()));
    Deflate(filtered_.data(), filtered_.size(), Index + 1 == l.StripCount, strip.Bytes);
    strip.Done = true;
    return strip;
  }

private:
  // Raw deflate data of In, ended by a full flush, or finishing the stream
  // when Last.
  void Deflate(const uint8_t* In, size_t Size, bool Last, std::vector<uint8_t>& Out) {
    if (deflateReset(&z_) != Z_OK) throw std::bad_alloc();
    Out.resize(size_t(deflateBound(&z_, uLong(Size))) + 64);
    size_t inLeft = Size, produced = 0;
    z_.next_in = const_cast<uint8_t*>(In);
    const int flush = Last ? Z_FINISH : Z_FULL_FLUSH;
    while (true) {
      // zlib counts in 32 bits: large strips go through in pieces.
      const uInt in = uInt(std::min<size_t>(inLeft, size_t(1) << 30));
      if (Out.size() - produced < 64) Out.resize(Out.size() + Out.size() / 2 + 64);
      const uInt room = uInt(std::min<size_t>(Out.size() - produced, size_t(1) << 30));
      z_.avail_in = in;
      z_.next_out = Out.data() + produced;
      z_.avail_out = room;
      const int result = deflate(&z_, in == inLeft ? flush : Z_NO_FLUSH);
      inLeft -= in - z_.avail_in;
      produced += room - z_.avail_out;
      if (result == Z_STREAM_ERROR) throw std::bad_alloc();
      if (inLeft == 0 && (Last ? result == Z_STREAM_END : z_.avail_out > 0)) break;
    }
    Out.resize(produced);
  }

  const TLayout& layout_;
  z_stream z_{};
  std::vector<uint8_t> rows_;
  uint8_t* samples_[2];
  std::array<uint8_t*, 5> candidates_;
  std::vector<uint8_t> filtered_;
};

// ---- libpng: the container ----

struct TStreamSink {
  TStream* Stream;
  std::exception_ptr Failure;
};

// The stream's own error is kept and raised again once control is back
// from libpng.
extern "C" void WriteToStream(png_structp Png, png_bytep Data, size_t Count) {
  auto* sink = static_cast<TStreamSink*>(png_get_io_ptr(Png));
  bool written = true;
  try {
    sink->Stream->WriteBuffer(Data, int64_t(Count));
  } catch (...) {
    sink->Failure = std::current_exception();
    written = false;
  }
  if (!written) png_error(Png, "the stream refused the data");
}

extern "C" void FlushNothing(png_structp) {}

// The small functions that call libpng: locals without destructors only, as
// an error jumps back to their setjmp.
bool WriteHeader(png_structp Png, png_infop Info, png_uint_32 Width, png_uint_32 Height, int ColorType) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, Width, Height, 8, ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  return true;
}

struct TBytes {
  const uint8_t* Data;
  size_t Size;
};

// Parts, one after another, as image data chunks of at most kMaxChunkBytes.
bool WriteImageData(png_structp Png, const TBytes* Parts, size_t Count) {
  if (setjmp(png_jmpbuf(Png))) return false;
  size_t total = 0;
  for (size_t i = 0; i < Count; ++i) total += Parts[i].Size;
  size_t part = 0, offset = 0;
  while (total > 0) {
    const size_t chunk = std::min(total, kMaxChunkBytes);
    png_write_chunk_start(Png, kIdat, png_uint_32(chunk));
    for (size_t left = chunk; left > 0;) {
      const size_t take = std::min(left, Parts[part].Size - offset);
      png_write_chunk_data(Png, Parts[part].Data + offset, take);
      left -= take;
      offset += take;
      if (offset == Parts[part].Size) {
        ++part;
        offset = 0;
      }
    }
    png_write_chunk_end(Png);
    total -= chunk;
  }
  return true;
}

bool WriteEnd(png_structp Png) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_write_chunk(Png, kIend, nullptr, 0);
  return true;
}

struct TLibpngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TLibpngWriter() { png_destroy_write_struct(&Png, Info != nullptr ? &Info : nullptr); }
};

// Writes the strips' chunks in order as they come, and the file's ends.
class TFileWriter {
public:
  TFileWriter(TStream& Stream, const TLayout& Layout) : layout_(Layout) {
    sink_.Stream = &Stream;
    writer_.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages_, LibpngError, LibpngWarning);
    if (writer_.Png == nullptr) throw std::bad_alloc();
    writer_.Info = png_create_info_struct(writer_.Png);
    if (writer_.Info == nullptr) throw std::bad_alloc();
    png_set_user_limits(writer_.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_write_fn(writer_.Png, &sink_, WriteToStream, FlushNothing);
    Check(WriteHeader(writer_.Png, writer_.Info, Layout.Width, Layout.Height,
                      Layout.Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB));
  }

  void Write(size_t Index, const TStrip& Strip) {
    // zlib's header: deflate with a 32 KiB window, and the level's class.
    const int level = layout_.Level;
    const uint8_t flags = level < 2 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA;
    const uint8_t header[2] = {0x78, flags};
    adler_ = Index == 0 ? Strip.Adler : uint32_t(adler32_combine(adler_, Strip.Adler, z_off_t(Strip.FilteredBytes)));
    const uint8_t sum[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8), uint8_t(adler_)};
    TBytes parts[3];
    size_t count = 0;
    if (Index == 0) parts[count++] = {header, 2};
    parts[count++] = {Strip.Bytes.data(), Strip.Bytes.size()};
    if (Index + 1 == layout_.StripCount) parts[count++] = {sum, 4};
    Check(WriteImageData(writer_.Png, parts, count));
    if (Index + 1 == layout_.StripCount) Check(WriteEnd(writer_.Png));
  }

private:
  void Check(bool Written) {
    if (Written) return;
    if (sink_.Failure) std::rethrow_exception(sink_.Failure);
    throw EInvalidGraphic("The picture cannot be written as PNG: " + messages_.Error);
  }

  const TLayout& layout_;
  TLibpngMessages messages_;
  TStreamSink sink_;
  TLibpngWriter writer_;
  uint32_t adler_ = 1;
};

// ---- Threads ----

// Strips encoded by a team of threads, taken in order by the caller.
class TStripTeam {
public:
  TStripTeam(const TLayout& Layout, int Threads) : layout_(Layout), strips_(Layout.StripCount) {
    threads_.reserve(size_t(Threads));
    try {
      for (int i = 0; i < Threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~TStripTeam() { Stop(); }
  TStripTeam(const TStripTeam&) = delete;
  TStripTeam& operator=(const TStripTeam&) = delete;

  // Strip Index once encoded; raises what its thread raised.
  TStrip Take(size_t Index) {
    std::unique_lock lock(lock_);
    ready_.wait(lock, [&] { return strips_[Index].Done || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return std::move(strips_[Index]);
  }

private:
  void Work() {
    try {
      TStripEncoder encoder(layout_);
      while (!stopping_) {
        const size_t index = next_++;
        if (index >= layout_.StripCount) break;
        TStrip strip = encoder.Encode(index);
        const std::lock_guard lock(lock_);
        strips_[index] = std::move(strip);
        ready_.notify_all();
      }
    } catch (...) {
      const std::lock_guard lock(lock_);
      if (!failure_) failure_ = std::current_exception();
      stopping_ = true;
      ready_.notify_all();
    }
  }

  void Stop() {
    stopping_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const TLayout& layout_;
  std::vector<TStrip> strips_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::exception_ptr failure_;
};

// Whether every alpha byte is 255: the alpha bytes of all pixels ANDed.
bool AllOpaque(const uint32_t* Pixels, size_t Count) {
  constexpr size_t kBlock = 4096;
  for (size_t start = 0; start < Count; start += kBlock) {
    uint32_t all = 0xFFFFFFFFu;
    const size_t end = std::min(Count, start + kBlock);
    for (size_t i = start; i < end; ++i) all &= Pixels[i];
    if (all >> 24 != 0xFF) return false;
  }
  return true;
}

}  // namespace

int PngCoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(int(std::thread::hardware_concurrency()), 1);
}

void EncodePng(const TPngPixels& Picture, const TPngWriteSettings& Settings, TStream& Stream) {
  if (Picture.Width <= 0 || Picture.Height <= 0 || Picture.Pixels == nullptr)
    throw EInvalidGraphic("An empty picture cannot be written as PNG");
  TLayout layout;
  layout.Pixels = Picture.Pixels;
  layout.Width = uint32_t(Picture.Width);
  layout.Height = uint32_t(Picture.Height);
  layout.Alpha = Picture.Alpha && !AllOpaque(Picture.Pixels, size_t(layout.Width) * layout.Height);
  layout.RowBytes = size_t(layout.Width) * (layout.Alpha ? 4 : 3);
  layout.StripRows = uint32_t(std::clamp<size_t>(kStripBytes / (layout.RowBytes + 1), 1, layout.Height));
  layout.StripCount = (layout.Height + layout.StripRows - 1) / layout.StripRows;
  layout.Level = std::clamp(Settings.Level, 0, 9);
  const int threads = int(std::min<size_t>(size_t(Settings.Threads > 0 ? Settings.Threads : PngCoreCount()),
                                           layout.StripCount));
  try {
    TFileWriter file(Stream, layout);
    if (threads <= 1) {
      TStripEncoder encoder(layout);
      for (size_t i = 0; i < layout.StripCount; ++i) file.Write(i, encoder.Encode(i));
    } else {
      TStripTeam team(layout, threads);
      for (size_t i = 0; i < layout.StripCount; ++i) file.Write(i, team.Take(i));
    }
  } catch (const std::bad_alloc&) {
    throw Exception("Not enough memory to write the PNG picture");
  }
}
