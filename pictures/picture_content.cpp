/*
 * Tells a picture's format from its first bytes rather than from a name. LoadPictureFromStream
 * peeks at up to kPictureHeadBytes, rewinds to where it started, and hands everything from there
 * on to the matching reader.
 */
#include "pictures/picture_content.h"

#include "base/streams.h"
#include "pictures/graphic_errors.h"
#include "pictures/picture.h"
#include "pictures/picture_formats.h"

#include <memory>

std::string PictureExtensionOf(const uint8_t* Data, size_t Size) {
  const TPictureFormat* format = PictureFormatOfContent(Data, Size);
  // The first extension names the format, for example "jpg" for JPEG data.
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
    throw EInvalidGraphic("The data is no picture of a kind the program reads (" + PictureKinds() +
                          ")");
  std::unique_ptr<TGraphic> graphic = format->NewReader();
  graphic->LoadFromStream(Stream);
  Picture.SetGraphic(std::move(graphic));
}
