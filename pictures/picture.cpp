/*
 * TPicture holds at most one TGraphic and replaces it only once a new one has loaded whole, so a
 * failed load leaves the old graphic in place. Loading checks the extension against the format
 * table, peeks at the file's first bytes, and lets ChoosePictureFormat pick the reader. Bitmap()
 * and Assign turn the held graphic into a TBitmap when asked.
 */
#include "pictures/picture.h"

#include "base/file_names.h"
#include "base/file_stream.h"
#include "pictures/bitmap.h"
#include "pictures/graphic_errors.h"
#include "pictures/picture_formats.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& FileName) {
  const std::string extension = FileExtension(FileName);
  if (FindPictureFormat(extension) == nullptr)
    throw EInvalidGraphic("Unknown picture file extension (." + LowerCase(extension) + ")");
  TFileStream stream(FileName, fmOpenRead);
  uint8_t head[kPictureHeadBytes];
  const auto count = size_t(stream.Read(head, sizeof head));
  // The peek moved the position; rewinding to 0 gives the reader the whole file.
  stream.SetPosition(0);
  // ChoosePictureFormat returns null only for an extension without a format, which was refused
  // above, so this dereference always has a format.
  std::unique_ptr<TGraphic> graphic = ChoosePictureFormat(extension, head, count)->NewReader();
  graphic->LoadFromStream(stream);
  graphic_ = std::move(graphic);
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (graphic_) graphic_->SaveToFile(FileName);
}

TBitmap* TPicture::Bitmap() {
  // A TPNGImage passes the cast because it derives from TBitmap, so it is kept; a JPEG or icon is
  // dropped for an empty TBitmap.
  if (dynamic_cast<TBitmap*>(graphic_.get()) == nullptr) graphic_ = std::make_unique<TBitmap>();
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    graphic_.reset();
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    Bitmap()->Assign(bitmap);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source);
             picture != nullptr && dynamic_cast<TBitmap*>(picture->Graphic()) != nullptr) {
    // Assigning a picture to itself is skipped, since Bitmap() would then return the source
    // itself.
    if (picture != this) Bitmap()->Assign(picture->Graphic());
  } else {
    TPersistent::Assign(Source);
  }
}
