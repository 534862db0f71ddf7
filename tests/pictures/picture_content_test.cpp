// Telling a picture's kind from its first bytes, for data that comes without
// a file name (standard input) or a file name without an extension.
#include "base/streams.h"
#include "pictures/bitmap.h"
#include "pictures/codec/codec_image.h"
#include "pictures/graphic_errors.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/picture.h"
#include "pictures/picture_content.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string KindOf(const std::string& Bytes) {
  return PictureExtensionOf(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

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
  for (const auto& [bytes, kind] : cases) EXPECT_EQ(KindOf(bytes), kind) << "kind " << kind;
}

TEST(PictureContent, KnowsTheProjectsOwnIconsAndMetafiles) {
  for (const char* folder : {"ico", "metafile"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUORVANE_SOURCE_DIR "/fuzz/seeds/") + folder)) {
      const auto bytes = ReadFileBytes(entry.path().string());
      EXPECT_EQ(PictureExtensionOf(bytes.data(), bytes.size()),
                entry.path().extension().string().substr(1))
          << entry.path();
    }
}

void Load(TPicture& Picture, const std::vector<uint8_t>& Bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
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
              "The data is not a picture in any format the program reads (BMP, JPEG, PNG, GIF, WebP, "
              "TIFF, icon or metafile)");
  }
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
}

// A file has a reader by its extension when it has one, whatever it holds,
// else by its first bytes; a name without an extension that is no regular
// file has none (a FIFO is not even opened).
TEST(PictureContent, TellsWhichFilesHaveAReader) {
  const ScratchFolder folder;
  const std::vector<uint8_t> bmp =
      BuildBmp({.Width = 1, .Height = 1, .Bits = 24, .Pixels = {1, 2, 3, 0}});
  const std::vector<uint8_t> text = {'n', 'o', 't', 'e', 's'};
  ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.Path("folder"));
  const struct {
    std::string Name;
    const std::vector<uint8_t>* Content;  // null: not written
    bool Expected;
  } cases[] = {
      // By the extension: what the file holds is the reader's matter.
      {"picture.bmp", &bmp, true},    {"PICTURE.JPG", &text, true},
      {"notes.txt", &bmp, false},     {"picture.tga", &bmp, false},
      // By the content.
      {"picture", &bmp, true},        {"picture.", &bmp, true},
      {"notes", &text, false},        {"empty", nullptr, false},
      {"missing", nullptr, false},    {"fifo", nullptr, false},
      {"folder", nullptr, false},     {"dir.d/notes", nullptr, false},
  };
  folder.Write("empty", {});
  for (const auto& c : cases) {
    if (c.Content != nullptr) folder.Write(c.Name, *c.Content);
    EXPECT_EQ(HasPictureReader(folder.Path(c.Name)), c.Expected) << c.Name;
  }
}

// A file without an extension is read by its content, with the same result
// as under its kind's extension; one with an extension as ReadPictureFile
// reads it.
TEST(PictureContent, ReadsAFileWithoutExtensionByItsContent) {
  const ScratchFolder folder;
  const auto sample = [](int X, int Y, int C) { return uint8_t(X * 9 + Y * 20 + C * 60); };
  const std::vector<uint8_t> jpeg = EncodeJpeg({.Width = 16, .Height = 8, .Sample = sample});
  folder.Write("photo.jpg", jpeg);
  folder.Write("photo", jpeg);
  TBitmap32 named, unnamed;
  ReadPictureFileOfAnyName(named, folder.Path("photo.jpg"));
  ReadPictureFileOfAnyName(unnamed, folder.Path("photo"));
  ASSERT_EQ(unnamed.Width(), 16);
  ASSERT_EQ(unnamed.Height(), 8);
  EXPECT_EQ(std::memcmp(named.PixelData(), unnamed.PixelData(), 16 * 8 * 4), 0);

  folder.Write("notes", {'n', 'o', 't', 'e', 's'});
  EXPECT_THROW(ReadPictureFileOfAnyName(unnamed, folder.Path("notes")), EInvalidGraphic);
  EXPECT_THROW(ReadPictureFileOfAnyName(unnamed, folder.Path("missing")), EFOpenError);
  EXPECT_EQ(unnamed.Width(), 16) << "a failed read leaves the bitmap alone";
  EXPECT_EQ(std::memcmp(named.PixelData(), unnamed.PixelData(), 16 * 8 * 4), 0);
}

}  // namespace
