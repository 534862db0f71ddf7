/*
 * Implements the storage side of TBitmap32. TCustomMap::SetDimensions calls the overridden
 * ResizeStorage, which drops the canvas, swaps the pixel block (a fresh one or an adopted one),
 * resets ClipArea and calls NotifyHandleChanged; Assign and AdoptPixels build on that path.
 * Canvas, picture-file and picture-conversion requests go through one process-wide TPictureLink
 * pointer that the program installs. Fills and setting changes end in NotifyChanged, which stays
 * silent while an update bracket is open.
 */
#include "raster/bitmap/bitmap32.h"

#include "base/exceptions.h"
#include "raster/bitmap/picture_link.h"

#include <algorithm>
#include <cstring>

TBitmap32::TBitmap32() {
  textFont_.SetOwnerLock(&ObjectLock());
  SetCombineMode(cmBlend);
}

// StartUpdate opens a bracket that is never closed, so the final resize to 0 x 0 sends no
// OnChange, while OnHandleChanged and OnResize still fire. The canvas goes first, so
// NotifyHandleChanged has no canvas to repoint.
TBitmap32::~TBitmap32() {
  StartUpdate();
  TLockScope lock(*this);
  DropCanvas();
  try {
    SetDimensions(0, 0);
  } catch (...) {
    // A destructor cannot pass on what an OnResize handler raised.
  }
}

bool TBitmap32::IsEmpty() const {
  return PixelData() == nullptr || TCustomMap::IsEmpty();
}

void TBitmap32::ResizeStorage(int32_t& StoredWidth, int32_t& StoredHeight, int32_t NewWidth,
                              int32_t NewHeight) {
  // The old block is freed before a new one is requested, and the stored size drops to 0 first. If
  // allocation fails, the bitmap then reads as empty while ClipArea keeps its old rectangle.
  DropCanvas();
  storage_.Release();
  StoredWidth = 0;
  StoredHeight = 0;
  try {
    // An adopted block is taken only for a positive size, and AdoptPixels supplies one large
    // enough. A zero size leaves no storage and does not raise.
    if (adopted_ && NewWidth > 0 && NewHeight > 0)
      storage_.Adopt(std::move(adopted_));
    else if (NewWidth > 0 && NewHeight > 0 && !storage_.Allocate(NewWidth, NewHeight))
      throw Exception("Can't allocate the DIB handle");
  } catch (...) {
    // The storage is gone even on failure, so watchers hear of the handle change before the
    // exception goes on.
    NotifyHandleChanged();
    throw;
  }
  StoredWidth = NewWidth;
  StoredHeight = NewHeight;
  ResetClipArea();
  NotifyHandleChanged();
}

namespace {

// A function-local static is initialized before its first use, even from other static
// initializers.
TPictureLink*& InstalledLink() {
  static TPictureLink* link = nullptr;
  return link;
}

TPictureLink& RequireLink() {
  if (TPictureLink* link = InstalledLink()) return *link;
  throw Exception(
      "Pictures are not available: the program has not installed the picture layer "
      "(InstallPictureLayer)");
}

}  // namespace

TPictureLink* PictureLink() { return InstalledLink(); }
void InstallPictureLink(TPictureLink* Link) { InstalledLink() = Link; }

// An existing canvas is pointed at the current storage before the handler runs.
void TBitmap32::NotifyHandleChanged() {
  if (surfaceCanvas_) RequireLink().PointCanvas(*surfaceCanvas_, *this);
  if (OnHandleChanged) OnHandleChanged(this);
}

TCanvas* TBitmap32::EnsureCanvas() {
  if (!surfaceCanvas_) surfaceCanvas_ = RequireLink().NewCanvas(*this);
  return surfaceCanvas_;
}

void TBitmap32::DropCanvas() {
  if (!surfaceCanvas_) return;
  RequireLink().FreeCanvas(surfaceCanvas_);
  surfaceCanvas_ = nullptr;
}

void TBitmap32::ReadPictureFile(const std::string& FileName) {
  RequireLink().ReadPictureFile(*this, FileName);
}

void TBitmap32::WritePictureFile(const std::string& FileName) {
  RequireLink().WritePictureFile(*this, FileName);
}

// The link handles the call first; without a link, or when it refuses Dest, the base class
// decides.
void TBitmap32::AssignTo(TPersistent* Dest) {
  TPictureLink* link = PictureLink();
  if (link == nullptr || !link->AssignTo(*this, Dest)) TCustomMap::AssignTo(Dest);
}

// The bracket silences the OnChange of the resize and sends a single OnChange at the end.
// Self-assignment keeps the size and skips the copy.
void TBitmap32::Assign(TPersistent* Source) {
  TUpdateScope update(*this);
  if (Source == nullptr) {
    SetDimensions(0, 0);
  } else if (auto* src = dynamic_cast<TBitmap32*>(Source)) {
    SetDimensions(src->Width(), src->Height());
    // When the result is empty, the four settings keep their old values.
    if (!IsEmpty()) {
      if (src != this)
        std::memcpy(PixelData(), src->PixelData(),
                    size_t(Width()) * size_t(Height()) * sizeof(TColor32));
      drawMode_ = src->drawMode_;
      masterAlpha_ = src->masterAlpha_;
      outerColor_ = src->outerColor_;
      stretchFilter_ = src->stretchFilter_;
    }
  } else if (TPictureLink* link = PictureLink(); link == nullptr || !link->AssignFrom(*this, Source)) {
    TCustomMap::Assign(Source);
  }
}

// For example, a 100x50 bitmap adopting 200x100 parks the block in adopted_, and ResizeStorage
// moves it into storage without copying. adopted_ is cleared on both paths so that no leftover
// block feeds a later resize.
void TBitmap32::AdoptPixels(int32_t NewWidth, int32_t NewHeight, TBlock<TColor32> Pixels) {
  if (NewWidth > 0 && NewHeight > 0 && (NewWidth != Width() || NewHeight != Height())) {
    adopted_ = std::move(Pixels);
    try {
      SetDimensions(NewWidth, NewHeight);
    } catch (...) {
      adopted_.reset();
      throw;
    }
    adopted_.reset();
    return;
  }
  // With the same size, or a size of 0 (negatives clamp to 0), the block is copied or ignored
  // rather than adopted.
  SetDimensions(NewWidth, NewHeight);
  if (!IsEmpty())
    std::memcpy(PixelData(), Pixels.get(), size_t(Width()) * size_t(Height()) * sizeof(TColor32));
}

void TBitmap32::FillAll(TColor32 Color) {
  if (IsEmpty()) return;
  std::fill_n(PixelData(), size_t(Width()) * size_t(Height()), Color);
  NotifyChanged();
}

void TBitmap32::FillArea(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor32 Color) {
  // For example, with clip 0,0,100,100, FillArea(-10,5,20,8) becomes x 0..19 on rows 5..7.
  if (X1 >= X2 || Y1 >= Y2) return;
  const TRect& clip = clipArea_;
  if (X1 >= clip.Right || Y1 >= clip.Bottom || X2 <= clip.Left || Y2 <= clip.Top) return;
  // After a failed allocation ClipArea still holds the old rectangle while
  // there is no storage to fill.
  if (IsEmpty()) return;
  X1 = std::max(X1, clip.Left);
  Y1 = std::max(Y1, clip.Top);
  X2 = std::min(X2, clip.Right);
  Y2 = std::min(Y2, clip.Bottom);
  for (int32_t y = Y1; y < Y2; ++y) std::fill(PixelAddress(X1, y), PixelAddress(X2, y), Color);
  NotifyChanged();
}

void TBitmap32::SetAllAlpha(uint8_t Value) {
  if (!IsEmpty()) {
    auto* bytes = reinterpret_cast<uint8_t*>(PixelData());
    const size_t count = size_t(Width()) * size_t(Height());
    // Byte 3 of each little-endian pixel is its alpha. The notification is sent even when the
    // bitmap is empty.
    for (size_t i = 0; i < count; ++i) bytes[i * 4 + 3] = Value;
  }
  NotifyChanged();
}

void TBitmap32::SetDrawMode(TDrawMode Value) {
  if (drawMode_ == Value) return;
  drawMode_ = Value;
  NotifyChanged();
}

// Unlike the other setters, this notifies even when the value is unchanged.
void TBitmap32::SetCombineMode(TCombineMode Value) {
  combineMode_ = Value;
  NotifyChanged();
}

void TBitmap32::SetMasterAlpha(uint32_t Value) {
  if (masterAlpha_ == Value) return;
  masterAlpha_ = Value;
  NotifyChanged();
}

void TBitmap32::SetStretchFilter(TStretchFilter Value) {
  if (stretchFilter_ == Value) return;
  stretchFilter_ = Value;
  NotifyChanged();
}

void CheckFilterArgs(TBitmap32* Dst, TBitmap32* Src) {
  if (Src == nullptr) throw Exception("The source is nil");
  if (Dst == nullptr) throw Exception("Destination is nil");
  Dst->SetDimensions(Src->Width(), Src->Height());
}
