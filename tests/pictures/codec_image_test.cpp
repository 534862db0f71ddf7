// PNG, GIF, WebP and TIFF files through the picture loader into a TBitmap32:
// sizes, exact colours, and alpha kept as a 32-bit BMP keeps its fourth byte.
#include "base/streams.h"
#include "pictures/codec/codec_image.h"
#include "pictures/graphic_errors.h"
#include "pictures/picture_formats.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Encoded(const QImage& Image, const char* Format, int Quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, Format);
  writer.setQuality(Quality);
  EXPECT_TRUE(writer.write(Image)) << Format << ": " << writer.errorString().toStdString();
  return {bytes.begin(), bytes.end()};
}

// 3 x 2 pixels, unpremultiplied: opaque, half covered, and fully transparent
// pixels whose colour bytes are not 0.
const uint32_t kPixels[] = {0xFF102030, 0x80FF0000, 0x0000FF00,
                            0xFFFFFFFF, 0x01010203, 0x00ABCDEF};

QImage WithAlpha() {
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, kPixels[i]);
  return image;
}

std::vector<uint32_t> Read(const std::string& FileName, int Width, int Height) {
  TBitmap32 bitmap;
  bitmap.ReadPictureFile(FileName);
  EXPECT_EQ(bitmap.Width(), Width);
  EXPECT_EQ(bitmap.Height(), Height);
  if (bitmap.Width() != Width || bitmap.Height() != Height) return {};
  return {bitmap.PixelData(), bitmap.PixelData() + size_t(Width) * size_t(Height)};
}

TEST(CodecImage, PngKeepsEveryPixelWithItsOwnAlpha) {
  ScratchFolder folder;
  const auto pixels = Read(folder.Write("alpha.png", Encoded(WithAlpha(), "png")), 3, 2);
  EXPECT_EQ(pixels, std::vector<uint32_t>(std::begin(kPixels), std::end(kPixels)));
}

// Pictures without an alpha channel come out opaque, as a BMP file of fewer
// than 32 bits per pixel does.
TEST(CodecImage, PicturesWithoutAlphaAreOpaque) {
  QImage rgb(2, 1, QImage::Format_RGB32);
  rgb.setPixel(0, 0, 0xFF123456);
  rgb.setPixel(1, 0, 0xFF000000);
  QImage grey(2, 1, QImage::Format_Grayscale8);
  grey.setPixel(0, 0, qRgb(7, 7, 7));
  grey.setPixel(1, 0, qRgb(200, 200, 200));
  QImage indexed(2, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(250, 251, 252)});
  indexed.setPixel(0, 0, 1);
  indexed.setPixel(1, 0, 0);
  struct Case {
    const char* Name;
    QImage Image;
    const char* Format;
    std::vector<uint32_t> Expected;
  };
  const Case cases[] = {
      {"rgb.png", rgb, "png", {0xFF123456, 0xFF000000}},
      {"grey.png", grey, "png", {0xFF070707, 0xFFC8C8C8}},
      {"indexed.png", indexed, "png", {0xFFFAFBFC, 0xFF010203}},
      {"rgb.tif", rgb, "tiff", {0xFF123456, 0xFF000000}},
      {"lossless.webp", rgb, "webp", {0xFF123456, 0xFF000000}},
  };
  ScratchFolder folder;
  for (const Case& c : cases)
    EXPECT_EQ(Read(folder.Write(c.Name, Encoded(c.Image, c.Format, 100)), 2, 1), c.Expected)
        << c.Name;
}

// Qt writes TIFF alpha premultiplied, and WebP may change the colour under
// full transparency: colours are compared where alpha is 128 or more.
TEST(CodecImage, TiffAndLosslessWebpKeepAlpha) {
  ScratchFolder folder;
  const std::pair<std::string, const char*> cases[] = {{"alpha.tiff", "tiff"}, {"alpha.webp", "webp"}};
  for (const auto& [name, format] : cases) {
    const auto pixels = Read(folder.Write(name, Encoded(WithAlpha(), format, 100)), 3, 2);
    ASSERT_EQ(pixels.size(), std::size(kPixels)) << name;
    for (size_t i = 0; i < pixels.size(); ++i) {
      EXPECT_EQ(pixels[i] >> 24, kPixels[i] >> 24) << name << " pixel " << i;
      if (kPixels[i] >> 24 >= 128) {
        EXPECT_EQ(pixels[i], kPixels[i]) << name << " pixel " << i;
      }
    }
  }
}

// A GIF of 3 x 1 pixels, colours 0 red, 1 green, 2 blue, 3 white, with
// colour 2 transparent: LZW codes of 3 bits, a clear code before every two
// pixels so that the code width never grows.
std::vector<uint8_t> TransparentGif() {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 1, 0, 0xF1, 0, 0,
                              255, 0,   0,   0,   255, 0,   0, 0, 255, 255, 255, 255,
                              '!', 0xF9, 4,  1,   0,   0,   2, 0,  // transparent colour 2
                              ',', 0,   0,   0,   0,   3,   0, 1, 0, 0, 2};
  const int codes[] = {4, 0, 1, 4, 2, 5};  // clear, red, green, clear, blue, end
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= uint32_t(code) << count;
    count += 3;
    while (count >= 8) {
      data.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(uint8_t(bits));
  gif.push_back(uint8_t(data.size()));
  gif.insert(gif.end(), data.begin(), data.end());
  gif.insert(gif.end(), {0, ';'});
  return gif;
}

TEST(CodecImage, GifTransparentColourGivesAlphaZero) {
  ScratchFolder folder;
  const auto pixels = Read(folder.Write("t.gif", TransparentGif()), 3, 1);
  ASSERT_EQ(pixels.size(), 3u);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[1], 0xFF00FF00u);
  EXPECT_EQ(pixels[2] >> 24, 0u);
}

uint32_t Crc(const uint8_t* Data, size_t Size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < Size; ++i) {
    crc ^= Data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// A valid PNG whose header claims Width x Height pixels.
std::vector<uint8_t> PngClaiming(uint32_t Width, uint32_t Height) {
  std::vector<uint8_t> png = Encoded(WithAlpha(), "png");
  const auto put = [&](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) png[At + i] = uint8_t(V >> (24 - 8 * i));
  };
  put(16, Width);  // IHDR data starts at 16, after the signature, length and type
  put(20, Height);
  put(29, Crc(png.data() + 12, 17));
  return png;
}

TEST(CodecImage, BadFilesFailCleanlyAndKeepTheBitmap) {
  const auto png = Encoded(WithAlpha(), "png");
  struct Case {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"text.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'}, "The PNG picture cannot be read: "},
      {"cut.png", {png.begin(), png.begin() + 40}, "The PNG picture cannot be read: "},
      {"text.gif", {'G', 'I', 'F', '8'}, "The GIF picture cannot be read: "},
      {"text.tif", {'I', 'I', '*', 0, 1}, "The TIFF picture cannot be read: "},
      {"huge.png", PngClaiming(20000, 20000),
       "The picture is 20000 x 20000 pixels; at most 268,435,456 pixels can be read"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    TBitmap32 bitmap;
    bitmap.SetDimensions(4, 4);
    bitmap.FillAll(0x11223344u);
    try {
      bitmap.ReadPictureFile(folder.Write(c.Name, c.Bytes));
      ADD_FAILURE() << c.Name << " was read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(bitmap.Width(), 4) << c.Name;
    EXPECT_EQ(bitmap.PixelData()[15], 0x11223344u) << c.Name;
  }
}

// What Qt's plugins and libtiff under them say of a file never reaches
// standard error: a file that still reads keeps it as its warnings, one that
// does not has it in its error, after Qt's reason.
TEST(CodecImage, PluginMessagesBecomeWarningsOrPartOfTheError) {
  TTIFFImage tiff;
  TMemoryStream stream;
  const auto unknown = TiffWithUnknownTag();
  stream.WriteBuffer(unknown.data(), int64_t(unknown.size()));
  stream.SetPosition(0);
  testing::internal::CaptureStderr();
  tiff.LoadFromStream(stream);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(tiff.Width(), 2);
  EXPECT_EQ(std::memcmp(tiff.Pixels(), std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u}.data(), 8), 0);
  EXPECT_EQ(tiff.Warnings(),
            std::vector<std::string>{"TIFFReadDirectory: Unknown field with tag 50000 (0xc350) encountered"});

  // The directory lies past the end of this one.
  const std::vector<uint8_t> cut(unknown.begin(), unknown.begin() + 10);
  TMemoryStream broken;
  broken.WriteBuffer(cut.data(), int64_t(cut.size()));
  broken.SetPosition(0);
  testing::internal::CaptureStderr();
  std::string message = "no error";
  try {
    tiff.LoadFromStream(broken);
  } catch (const EInvalidGraphic& e) {
    message = e.Message();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(message.rfind("The TIFF picture cannot be read: ", 0), 0u) << message;
  EXPECT_NE(message.find("TIFFReadDirectory: Failed to read directory at offset 20"), std::string::npos)
      << message;
  EXPECT_EQ(tiff.Width(), 2) << "a failed read keeps the picture";
}

// Outside a read, Qt's messages go to the handler that was there before.
TEST(CodecImage, TheMessageHandlerIsPutBackAfterARead) {
  static std::vector<std::string> seen;
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& Text) { seen.push_back(Text.toStdString()); });
  TTIFFImage tiff;
  TMemoryStream stream;
  const auto unknown = TiffWithUnknownTag();
  stream.WriteBuffer(unknown.data(), int64_t(unknown.size()));
  stream.SetPosition(0);
  tiff.LoadFromStream(stream);
  qWarning("after the read");
  qInstallMessageHandler(before);
  EXPECT_EQ(seen, std::vector<std::string>{"after the read"});
  EXPECT_EQ(tiff.Warnings().size(), 1u);
}

TEST(CodecImage, ReadsByExtensionButNotForTarga) {
  for (const char* extension : {"gif", "webp", "tif", "tiff"}) {
    const TPictureFormat* format = FindPictureFormat(extension);
    ASSERT_NE(format, nullptr) << extension;
    EXPECT_NE(dynamic_cast<TCodecImage*>(format->NewReader().get()), nullptr) << extension;
  }
  // PNG has a codec of its own.
  for (const char* extension : {"png", "PNG"}) {
    const TPictureFormat* format = FindPictureFormat(extension);
    ASSERT_NE(format, nullptr) << extension;
    EXPECT_NE(dynamic_cast<TPNGImage*>(format->NewReader().get()), nullptr) << extension;
  }
  EXPECT_EQ(FindPictureFormat("tga"), nullptr);
}

TEST(CodecImage, WritesPngWithTheSamePixelsAndAlpha) {
  TBitmap32 source;
  source.SetDimensions(3, 2);
  std::memcpy(source.PixelData(), kPixels, sizeof kPixels);
  TPNGImage png;
  png.Assign(&source);
  TMemoryStream stream;
  png.SaveToStream(stream);
  ASSERT_GT(stream.Size(), 8);
  EXPECT_EQ(std::memcmp(stream.Memory(), "\x89PNG", 4), 0);

  stream.SetPosition(0);
  TPNGImage back;
  back.LoadFromStream(stream);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  EXPECT_EQ(std::memcmp(back.Pixels(), kPixels, sizeof kPixels), 0);

  TPNGImage empty;
  EXPECT_THROW(empty.SaveToStream(stream), EInvalidGraphic);
}

}  // namespace
