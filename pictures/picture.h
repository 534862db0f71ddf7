#pragma once

#include "pictures/graphic.h"

#include <memory>
#include <string>

class TBitmap;

// A container that loads a picture file and holds one graphic of the
// matching kind.
class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;

  const char* ClassName() const override { return "TPicture"; }

  // Chooses the reader from the picture formats by FileName's extension,
  // matched case-insensitively (a file of a known extension that holds
  // bitmap data, signature "BM", is read as a bitmap), and holds what it
  // read. Raises EInvalidGraphic for an extension without a format,
  // EFOpenError for a file that cannot be opened, or the reader's error; the
  // picture keeps its graphic then.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> Graphic) { graphic_ = std::move(Graphic); }

  int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
  int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Makes the picture hold a platform bitmap (an empty one unless it held a
  // bitmap already) and returns it.
  TBitmap* Bitmap();

  // Null empties the picture; a platform bitmap, or a picture holding one,
  // is copied into this picture's bitmap; other sources are asked to
  // assign themselves.
  void Assign(TPersistent* Source) override;

private:
  std::unique_ptr<TGraphic> graphic_;
};
