/*
 * Builds the byte streams that picture-reading tests hand to their readers, and manages the files
 * holding them. BuildBmp assembles a bitmap file from a BmpLayout whose fields may hold bad
 * values, with PadRows laying out its pixel rows. EncodeJpeg compresses sample data through
 * libjpeg in memory, and WithExifThumbnail splices a TIFF block holding a thumbnail into such a
 * JPEG. ScratchFolder gives a test a temporary folder that is removed, contents and all, on
 * destruction.
 */
#include "fixtures.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>

// Low byte first; only the low 16 bits of V are written.
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(uint8_t(V));
  Out.push_back(uint8_t(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(V >> (8 * i)));
}

// A HeaderSize of 12 writes 16-bit width and height. Any other size writes 40 bytes of fields and
// then pads or cuts to HeaderSize, so a size below 40 truncates the fields.
std::vector<uint8_t> BuildBmp(const BmpLayout& Layout) {
  std::vector<uint8_t> info;
  if (Layout.HeaderSize == 12) {
    Put32(info, 12);
    Put16(info, uint32_t(Layout.Width));
    Put16(info, uint32_t(Layout.Height));
    Put16(info, Layout.Planes);
    Put16(info, Layout.Bits);
  } else {
    Put32(info, Layout.HeaderSize);
    Put32(info, uint32_t(Layout.Width));
    Put32(info, uint32_t(Layout.Height));
    Put16(info, Layout.Planes);
    Put16(info, Layout.Bits);
    Put32(info, Layout.Compression);
    Put32(info, uint32_t(Layout.Pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, Layout.ColorsUsed);
    Put32(info, 0);
    // Masks fit inside the header only from 52 bytes up; otherwise they follow it, ahead of the
    // palette.
    for (size_t i = 0; Layout.HeaderSize >= 52 && i < Layout.Masks.size(); ++i) Put32(info, Layout.Masks[i]);
    info.resize(Layout.HeaderSize, 0);
  }
  std::vector<uint8_t> tables;
  if (Layout.HeaderSize < 52)
    for (uint32_t m : Layout.Masks) Put32(tables, m);
  for (uint32_t c : Layout.Palette) {
    tables.push_back(uint8_t(c));
    tables.push_back(uint8_t(c >> 8));
    tables.push_back(uint8_t(c >> 16));
    // Low byte of c first; the fourth zero byte is left out after a 12-byte header.
    if (Layout.HeaderSize != 12) tables.push_back(0);
  }
  // A set PixelOffset overrides the real offset, while the size field below always gives the real
  // length.
  const uint32_t offset = Layout.PixelOffset.value_or(uint32_t(14 + info.size() + tables.size()));
  std::vector<uint8_t> file{'B', 'M'};
  Put32(file, uint32_t(14 + info.size() + tables.size() + Layout.Pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), tables.begin(), tables.end());
  file.insert(file.end(), Layout.Pixels.begin(), Layout.Pixels.end());
  return file;
}

std::vector<uint8_t> PadRows(const std::vector<std::vector<uint8_t>>& Rows) {
  std::vector<uint8_t> out;
  for (const auto& row : Rows) {
    out.insert(out.end(), row.begin(), row.end());
    // Padding after each row keeps every row on a four-byte boundary: two 3-byte rows make 8
    // bytes.
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// jpeg_mem_dest allocates the buffer itself. It is copied out, then freed with std::free after the
// compressor is destroyed.
std::vector<uint8_t> EncodeJpeg(const JpegRecipe& Recipe) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(Recipe.Width);
  info.image_height = JDIMENSION(Recipe.Height);
  info.input_components = Recipe.Components;
  // One component is encoded as grey, four as CMYK, and any other count as RGB.
  info.in_color_space = Recipe.Components == 1 ? JCS_GRAYSCALE : Recipe.Components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Recipe.Quality, TRUE);
  if (Recipe.Components == 4) info.write_Adobe_marker = Recipe.AdobeMarker ? TRUE : FALSE;
  if (Recipe.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(size_t(Recipe.Width) * Recipe.Components);
  // Rows come from Recipe.Sample and are handed over one scanline at a time.
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < Recipe.Width; ++x)
      for (int c = 0; c < Recipe.Components; ++c) row[size_t(x) * Recipe.Components + c] = Recipe.Sample(x, y, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// The first directory sits at 8, and its count and next offset end at 14, where the second starts.
// The second's three 12-byte entries and closing offset end at 56, where the thumbnail bytes
// follow.
std::vector<uint8_t> WithExifThumbnail(const std::vector<uint8_t>& Jpeg, const std::vector<uint8_t>& Thumbnail,
                                       bool BigEndian) {
  std::vector<uint8_t> tiff = BigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                        : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&tiff, BigEndian](uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) tiff.push_back(uint8_t(Value >> 8 * (BigEndian ? Bytes - 1 - i : i)));
  };
  put(0, 2);   // the first directory: no entries,
  put(14, 4);  // then the thumbnail's
  put(3, 2);
  const uint32_t offset = 14 + 2 + 3 * 12 + 4;
  for (const auto& [tag, type, value] : {std::tuple{0x0103u, 3u, 6u}, std::tuple{0x0201u, 4u, offset},
                                         std::tuple{0x0202u, 4u, uint32_t(Thumbnail.size())}}) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    // A 2-byte value is padded with two zeros to fill the 4-byte value field.
    put(value, type == 3 ? 2 : 4);
    if (type == 3) put(0, 2);
  }
  put(0, 4);
  tiff.insert(tiff.end(), Thumbnail.begin(), Thumbnail.end());
  // The length covers its own two bytes, the six identifier bytes and the TIFF block.
  const size_t length = 2 + 6 + tiff.size();
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
  std::vector<uint8_t> out(sizeof head + tiff.size() + Jpeg.size() - 2);
  auto at = std::copy(std::begin(head), std::end(head), out.begin());
  at = std::copy(tiff.begin(), tiff.end(), at);
  // Jpeg's first two bytes are skipped, because head's first two already take their place.
  std::copy(Jpeg.begin() + 2, Jpeg.end(), at);
  return out;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
  // mkdtemp rewrites the Xs inside the buffer, which is why the string's own data is passed.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const {
  const std::string file = Path(Name);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return file;
}

// A file that cannot be opened yields an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
