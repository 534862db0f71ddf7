/*
 * Loads a metafile by reading all remaining bytes of the stream and checking them through a full
 * playback into a sink that draws nothing. Only after that playback are the bytes and the parsed
 * header kept. Saving writes the kept bytes back unchanged, and drawing plays them onto the
 * canvas's handle. Width and Height read the header, so a metafile that has not been loaded
 * reports 0 by 0, and Enhanced reports true.
 */
#include "pictures/metafile/metafile.h"

#include "base/file_stream.h"
#include "pictures/metafile/metafile_format.h"
#include "pictures/metafile/metafile_player.h"

namespace {

const char* const kKind = "Metafile";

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
  TGdiSink check;
  if (file.Size() == 0) file.Fail("the file is empty");
  if (IsEmf(file)) {
    *header = ReadEmfHeader(file);
    PlayEmf(file, *header, check);
  } else {
    *header = ReadWmfHeader(file);
    PlayWmf(file, *header, check);
  }
  // Both members are replaced only after the header reads and the check playback have returned. If
  // any step above throws, data_ and header_ keep what they held.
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
