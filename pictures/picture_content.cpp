#include "pictures/picture_content.h"

#include "base/file_names.h"
#include "base/file_stream.h"
#include "base/streams.h"
#include "pictures/graphic_errors.h"
#include "pictures/picture.h"
#include "pictures/picture_formats.h"
#include "raster/bitmap/bitmap32.h"

#include <sys/stat.h>

#include <memory>

std::string PictureExtensionOf(const uint8_t* Data, size_t Size) {
  const TPictureFormat* format = PictureFormatOfContent(Data, Size);
  return format != nullptr ? format->Extensions.front() : std::string();
}

void LoadPictureFromStream(TPicture& Picture, TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t head[kPictureHeadBytes];
  const auto count = size_t(Stream.Read(head, sizeof head));
  Stream.SetPosition(start);
  if (count == 0) {
    Picture.SetGraphic(nullptr);
    return;
  }
  const TPictureFormat* format = PictureFormatOfContent(head, count);
  if (format == nullptr)
    throw EInvalidGraphic("The data is not a picture in any format the program reads (" + PictureKinds() +
                          ")");
  std::unique_ptr<TGraphic> graphic = format->NewReader();
  graphic->LoadFromStream(Stream);
  Picture.SetGraphic(std::move(graphic));
}

bool HasPictureReader(const std::string& FileName) {
  const std::string extension = FileExtension(FileName);
  if (!extension.empty()) return FindPictureFormat(extension) != nullptr;
  // Only a regular file is opened: opening a FIFO would wait for a writer.
  struct stat info {};
  if (::stat(FileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  try {
    TFileStream stream(FileName, fmOpenRead);
    uint8_t head[kPictureHeadBytes];
    const auto count = size_t(stream.Read(head, sizeof head));
    return PictureFormatOfContent(head, count) != nullptr;
  } catch (const EStreamError&) {
    return false;
  }
}

void ReadPictureFileOfAnyName(TBitmap32& Bitmap, const std::string& FileName) {
  if (!FileExtension(FileName).empty()) return Bitmap.ReadPictureFile(FileName);
  TPicture picture;
  {
    TFileStream stream(FileName, fmOpenRead);
    LoadPictureFromStream(picture, stream);
  }
  Bitmap.Assign(&picture);
}
