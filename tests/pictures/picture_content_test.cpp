// Telling a picture's kind from its first bytes, for data that comes without
// a file name (standard input).
#include "base/streams.h"
#include "pictures/bitmap.h"
#include "pictures/codec/codec_image.h"
#include "pictures/graphic_errors.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/picture.h"
#include "pictures/picture_content.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Passes every byte, embedded zeros included, to the content check; an empty result means no kind
// was found.
std::string KindOf(const std::string& Bytes) {
  return PictureExtensionOf(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

// The smallest start accepted as enhanced: 44 bytes, a first byte of 1 and " EMF" at offset 40. A
// case below shows that one byte less is rejected.
std::string EmfStart() {
  std::string emf(44, '\0');
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  return emf;
}

TEST(PictureContent, TellsEachKindByItsSignature) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"BM\x36\0\0\0"s, "bmp"},
      {"\xFF\xD8\xFF\xE0"s, "jpg"},
      {"\x89PNG\r\n\x1A\n"s, "png"},
      {"GIF87a"s, "gif"},
      {"GIF89a"s, "gif"},
      {"RIFF\x10\0\0\0WEBPVP8L"s, "webp"},
      {"II*\0"s, "tif"},
      {"MM\0*"s, "tif"},
      {"\0\0\1\0\1\0"s, "ico"},
      {"\0\0\2\0\1\0"s, "cur"},
      {"\xD7\xCD\xC6\x9A\0\0"s, "wmf"},
      {"\1\0\x09\0\0\x03\x10\0\0\0\0\0\0\0\0\0\0\0"s, "wmf"},
      {EmfStart(), "emf"},
      // Near misses
      {""s, ""},
      {"B"s, ""},
      {"\x89PNG"s, ""},
      {"GIF90a"s, ""},
      {"RIFF\x10\0\0\0WAVE"s, ""},
      {"\0\0\1\0\0\0"s, ""},  // an icon directory without entries
      {"\0\0\3\0\1\0"s, ""},
      {"\1\0\x09\0\0\x02\x10\0\0\0\0\0\0\0\0\0\0\0"s, ""},  // no metafile version 2
      {EmfStart().substr(0, 43), ""},
      {"Targa data"s, ""},
  };
  // The s suffix keeps the embedded zeros; without it the strings would end at the first zero
  // byte.
  for (const auto& [bytes, kind] : cases) EXPECT_EQ(KindOf(bytes), kind) << "kind " << kind;
}

TEST(PictureContent, KnowsTheProjectsOwnIconsAndMetafiles) {
  for (const char* folder : {"ico", "metafile"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUORVANE_SOURCE_DIR "/fuzz/seeds/") + folder)) {
      // Every seed file's extension, without its dot, must be the kind its content gives.
      const auto bytes = ReadFileBytes(entry.path().string());
      EXPECT_EQ(PictureExtensionOf(bytes.data(), bytes.size()),
                entry.path().extension().string().substr(1))
          << entry.path();
    }
}

void Load(TPicture& Picture, const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // The stream is rewound after writing, so loading reads from the first byte.
  stream.SetPosition(0);
  LoadPictureFromStream(Picture, stream);
}

TEST(PictureContent, LoadsWithTheReaderOfTheKindFound) {
  TPicture picture;
  Load(picture, BuildBmp({.Width = 2, .Height = 1, .Bits = 24, .Pixels = {1, 2, 3, 4, 5, 6, 0, 0}}));
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 2);

  Load(picture, EncodeJpeg({.Width = 16, .Height = 8, .Sample = [](int, int, int) { return 9; }}));
  EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 16);

  // Empty data leaves the picture without any graphic rather than failing.
  Load(picture, {});
  EXPECT_EQ(picture.Graphic(), nullptr) << "no data, no picture";
}

TEST(PictureContent, UnknownDataFailsAndKeepsTheGraphic) {
  TPicture picture;
  Load(picture, BuildBmp({.Width = 1, .Height = 1, .Bits = 24, .Pixels = {1, 2, 3, 0}}));
  try {
    Load(picture, {'T', 'a', 'r', 'g', 'a'});
    ADD_FAILURE() << "unknown data was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(),
              "The data is no picture of a kind the program reads (BMP, JPEG, PNG, GIF, WebP, TIFF, "
              "icon or metafile)");
  }
  // The failed load keeps the bitmap read before it.
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
}

}  // namespace
