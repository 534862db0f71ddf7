/*
 * Checks the picture format table and the loader built on it. Formats are found by extension
 * whatever its letter case, and each extension belongs to one format. Each format with a writer
 * must produce data that its signature check, the content lookup and its reader all accept. When
 * name and content disagree, only bitmap data overrules the name. TPicture loads by extension and,
 * on failure, throws while keeping the graphic it held.
 */
#include "base/streams.h"
#include "pictures/bitmap.h"
#include "pictures/graphic_errors.h"
#include "pictures/jpeg/jpeg_image.h"
#include "pictures/picture.h"
#include "pictures/picture_formats.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace {

TEST(PictureFormats, KnowBitmapsAndJpegButNotTarga) {
  const TPictureFormat* bmp = FindPictureFormat("bmp");
  ASSERT_NE(bmp, nullptr);
  EXPECT_STREQ(bmp->NewReader()->ClassName(), "TBitmap");
  // The extension's letter case does not matter for lookup.
  for (const char* extension : {"jpg", "jpeg", "JPG", "JpEg"}) {
    const TPictureFormat* jpeg = FindPictureFormat(extension);
    ASSERT_NE(jpeg, nullptr) << extension;
    EXPECT_EQ(jpeg->Description, "JPEG-Grafikdatei");
    EXPECT_STREQ(jpeg->NewReader()->ClassName(), "TJPEGImage");
  }
  EXPECT_EQ(FindPictureFormat("tga"), nullptr);
  // An empty extension matches no format.
  EXPECT_EQ(FindPictureFormat(""), nullptr);
}

// Each extension names one format, so choosing by name cannot depend on the
// table's order; and each format's reader is there to make.
TEST(PictureFormats, EveryExtensionNamesOneFormat) {
  std::set<std::string> seen;
  // Each extension is seen once and must look up its own format, so lookup cannot depend on table
  // order.
  for (const TPictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.Description);
    ASSERT_FALSE(format.Extensions.empty());
    for (const std::string& extension : format.Extensions) {
      EXPECT_TRUE(seen.insert(extension).second) << extension << " twice";
      EXPECT_EQ(FindPictureFormat(extension), &format) << extension;
    }
    EXPECT_NE(format.NewReader(), nullptr);
    EXPECT_FALSE(format.Description.empty());
  }
}

// What a format's writer saves, its own signature test recognises and its
// reader gives back pixel for pixel, alpha included.
TEST(PictureFormats, WritersRoundTripThroughTheirReaders) {
  TBitmap32 source;
  source.SetDimensions(3, 2);
  // Alpha values 0xFF, 0x80, 0x00, 0x01 and 0xFE check that partial and zero alpha come back
  // exactly, with colour kept even where alpha is 0.
  const TColor32 pixels[] = {0xFF102030, 0x80405060, 0x00708090, 0xFFFFFFFF, 0x01020304, 0xFE000000};
  std::memcpy(source.PixelData(), pixels, sizeof pixels);
  EXPECT_NE(FindPictureFormat("bmp")->NewWriter, nullptr);
  EXPECT_NE(FindPictureFormat("png")->NewWriter, nullptr);
  for (const TPictureFormat& format : PictureFormats()) {
    // Formats without a writer can only be read, so they are skipped here.
    if (format.NewWriter == nullptr) continue;
    SCOPED_TRACE(format.Description);
    std::unique_ptr<TGraphic> writer = format.NewWriter();
    writer->Assign(&source);
    TMemoryStream stream;
    writer->SaveToStream(stream);
    EXPECT_TRUE(format.HasSignature(stream.Memory(), size_t(stream.Size())));
    // Content lookup must land on this very format, not just on any format that recognises the
    // data.
    EXPECT_EQ(PictureFormatOfContent(stream.Memory(), size_t(stream.Size())), &format);
    // Rewound after saving, so the reader starts at the first byte.
    stream.SetPosition(0);
    std::unique_ptr<TGraphic> reader = format.NewReader();
    reader->LoadFromStream(stream);
    TBitmap32 back;
    back.Assign(reader.get());
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    EXPECT_EQ(std::memcmp(back.PixelData(), pixels, sizeof pixels), 0);
  }
}

// By name, with one exception: bitmap data is read as a bitmap under any
// name the loader knows, since the program writes it under any name.
TEST(PictureFormats, ChoosingByNameLetsOnlyBitmapDataOverrule) {
  const std::vector<uint8_t> bmp = BuildBmp({.Width = 1, .Height = 1, .Pixels = {0, 0, 0, 0}});
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  struct Case {
    const char* Extension;
    const uint8_t* Head;
    size_t Size;
    const char* Chosen;  // the chosen format's first extension, or null
  };
  // Bitmap data under jpg, PNG or ico becomes bmp, but PNG data under jpg stays jpg, since only
  // bitmap data overrules. With no bytes the name decides, and an unknown or empty name gives
  // nothing even for bitmap data.
  const Case cases[] = {
      {"jpg", bmp.data(), bmp.size(), "bmp"},
      {"PNG", bmp.data(), bmp.size(), "bmp"},
      {"ico", bmp.data(), bmp.size(), "bmp"},
      {"jpg", png, sizeof png, "jpg"},
      {"bmp", png, sizeof png, "bmp"},
      {"jpeg", nullptr, 0, "jpg"},
      {"tga", bmp.data(), bmp.size(), nullptr},
      {"", bmp.data(), bmp.size(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    const TPictureFormat* chosen = ChoosePictureFormat(c.Extension, c.Head, c.Size);
    if (c.Chosen == nullptr) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->Extensions.front(), c.Chosen);
    }
  }
}

TEST(PictureLoader, ChoosesTheReaderByExtensionWhateverItsCase) {
  ScratchFolder folder;
  const auto bmp = BuildBmp({.Width = 1, .Height = 1, .Bits = 24, .Pixels = {1, 2, 3, 0}});
  TPicture picture;
  picture.LoadFromFile(folder.Write("Upper.BMP", bmp));
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 1);
}

TEST(PictureLoader, ReportsWhatWentWrongAndKeepsItsGraphic) {
  ScratchFolder folder;
  const std::string good = folder.Write("good.bmp", BuildBmp({.Width = 2, .Height = 1, .Bits = 24,
                                                               .Pixels = {0, 0, 0, 0, 0, 0, 0, 0}}));
  struct Case {
    std::string File;
    std::string Message;
    bool InvalidGraphic;
  };
  const std::string missing = folder.Path("missing.bmp");
  const std::string directory = folder.Path("folder.bmp");
  std::filesystem::create_directory(directory);
  // image.tga holds a valid bitmap yet fails on its extension. Only bad names or content raise
  // EInvalidGraphic; a missing file or a directory fails on opening.
  const Case cases[] = {
      // The extension decides first, whatever the file holds.
      {folder.Write("image.tga", ReadFileBytes(good)), "Unknown picture file extension (.tga)", true},
      {folder.Write("no_extension", {1, 2, 3}), "Unknown picture file extension (.)", true},
      {missing, "Cannot open file \"" + missing + "\". No such file or directory", false},
      {directory, "Cannot open file \"" + directory + "\". Is a directory", false},
      {folder.Write("bad.bmp", {'B', 'M', 0}), "Bitmap image is not valid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TPicture picture;
    picture.LoadFromFile(good);
    TGraphic* before = picture.Graphic();
    try {
      picture.LoadFromFile(c.File);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(dynamic_cast<const EInvalidGraphic*>(&e) != nullptr, c.InvalidGraphic);
      // rfind from position 0 checks that the message starts with the expected text, leaving room
      // for detail after it.
      EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << e.Message();
    }
    // The same graphic object stays, and its width is still 2.
    EXPECT_EQ(picture.Graphic(), before);
    EXPECT_EQ(picture.Width(), 2);
  }
}

TEST(Picture, BitmapReplacesAnotherGraphicAndKeepsABitmap) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<TJPEGImage>());
  // Asking for a bitmap replaces the JPEG with a bitmap that becomes the graphic; asking again
  // returns that same bitmap.
  TBitmap* bitmap = picture.Bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(picture.Graphic(), bitmap);
  EXPECT_EQ(picture.Bitmap(), bitmap);
}

}  // namespace
