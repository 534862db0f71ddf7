#include "pictures/metafile/metafile.h"

#include "base/file_stream.h"
#include "pictures/metafile/metafile_format.h"
#include "pictures/metafile/metafile_player.h"

namespace {

const char* const kKind = "Metafile";

// Plays a file to check every record, noting whether anything draws and
// the first record skipped for its unreadable bitmap. A file with a
// skipped record and nothing else that draws is refused with that
// record's error: it would show nothing of what it holds.
class TLoadCheck : public TGdiSink {
public:
  void RecordSkipped(std::exception_ptr Error) override {
    if (!firstSkipped_) firstSkipped_ = Error;
  }
  void Finish() const {
    if (firstSkipped_ && !draws_) std::rethrow_exception(firstSkipped_);
  }

  void TextOut(const TGdiText&) override { draws_ = true; }
  void Blit(const TGdiBlit&) override { draws_ = true; }
  void Gradient(TGdiGradient, const std::vector<TGdiVertex>&, const std::vector<uint32_t>&) override {
    draws_ = true;
  }
  void DrawRegion(TGdiRegionPaint, const TGdiRegion&, int64_t, double, double) override { draws_ = true; }
  void DrawRegionObject(TGdiRegionPaint, uint32_t, int64_t, double, double) override { draws_ = true; }
  void LineTo(const TGdiPoint&) override { draws_ = true; }
  void SetPixel(const TGdiPoint&, uint32_t) override { draws_ = true; }
  void Rectangle(const TGdiBox&) override { draws_ = true; }
  void RoundRect(const TGdiBox&, double, double) override { draws_ = true; }
  void Ellipse(const TGdiBox&) override { draws_ = true; }
  void Arc(TGdiArcKind, const TGdiBox&, const TGdiPoint&, const TGdiPoint&) override { draws_ = true; }
  void AngleArc(const TGdiPoint&, double, double, double) override { draws_ = true; }
  void Polygon(const std::vector<TGdiPoint>&) override { draws_ = true; }
  void Polyline(const std::vector<TGdiPoint>&, bool) override { draws_ = true; }
  void PolyBezier(const std::vector<TGdiPoint>&, bool) override { draws_ = true; }
  void PolyPolygon(const std::vector<TGdiPoint>&, const std::vector<uint32_t>&) override { draws_ = true; }
  void PolyPolyline(const std::vector<TGdiPoint>&, const std::vector<uint32_t>&) override { draws_ = true; }
  void DrawPath(TGdiPathEnd) override { draws_ = true; }

private:
  std::exception_ptr firstSkipped_;
  bool draws_ = false;
};

}  // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

int32_t TMetafile::Width() const { return header_ ? header_->Width : 0; }
int32_t TMetafile::Height() const { return header_ ? header_->Height : 0; }
bool TMetafile::Enhanced() const { return header_ == nullptr || header_->Enhanced; }

void TMetafile::LoadFromStream(TStream& Stream) {
  TByteBuffer data = ReadRemainingBytes(Stream);
  const TByteView file(data.Data(), data.Size, kKind);
  auto header = std::make_unique<TMetafileHeader>();
  TLoadCheck check;
  if (file.Size() == 0) file.Fail("the file is empty");
  if (IsEmf(file)) {
    *header = ReadEmfHeader(file);
    PlayEmf(file, *header, check);
  } else {
    *header = ReadWmfHeader(file);
    PlayWmf(file, *header, check);
  }
  check.Finish();
  data_ = std::move(data);
  header_ = std::move(header);
}

void TMetafile::SaveToStream(TStream& Stream) {
  Stream.WriteBuffer(data_.Data(), int64_t(data_.Size));
}

void TMetafile::Draw(TCanvas& Canvas, const TRect& Rect) {
  if (Empty()) return;
  PaintMetafile(TByteView(data_.Data(), data_.Size, kKind), *header_, Canvas.Handle(), Rect);
  Canvas.Changed();
}
