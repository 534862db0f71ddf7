/*
 * Implements the image view's off-screen painting: the owned bitmap's change and resize signals,
 * and the property setters, only mark the buffer stale and schedule a repaint. paintEvent then
 * rebuilds the buffer (view colour, the bitmap at its aligned offset, the focus rectangle) only
 * when it is stale or no longer the view's size, and copies it to the screen. Focus changes also
 * mark it stale, because the focus rectangle is drawn into the buffer. Drag and drop decisions all
 * go through DroppedFile, so entering, moving and dropping judge a drag the same way.
 */
#include "ui/image32.h"

#include "base/exceptions.h"
#include "pictures/canvas.h"
#include "raster/transfer/transfer.h"
#include "ui/application.h"
#include "ui/controls.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

TImage32::TImage32(QWidget* Parent) : QWidget(Parent), bitmap_(std::make_unique<TBitmap32>()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  // Both signals lead to PictureChanged, so a size change repaints and reaches OnPictureChange
  // just as a pixel change does.
  bitmap_->OnChange = [this](TObject*) { PictureChanged(); };
  bitmap_->OnResize = [this](TObject*) { PictureChanged(); };
}

// The callbacks capture this; clearing them first means a signal raised while bitmap_ is torn down
// cannot call back into the view being destroyed.
TImage32::~TImage32() {
  bitmap_->OnChange = nullptr;
  bitmap_->OnResize = nullptr;
}

void TImage32::NotifyViewChanged() { PictureChanged(); }

void TImage32::PictureChanged() {
  Invalidate();
  if (OnPictureChange) OnPictureChange(this);
}

void TImage32::SetBitmapAlign(TBitmapAlign Value) {
  bitmapAlign_ = Value;
  Invalidate();
}

void TImage32::SetScaleMode(TScaleMode Value) {
  scaleMode_ = Value;
  Invalidate();
}

void TImage32::SetScale(double Value) {
  // The negated comparison also rejects NaN, for which every comparison is false; isfinite rejects
  // infinity.
  if (!(Value > 0) || !std::isfinite(Value))
    throw Exception("The scale must be a positive number");
  scale_ = Value;
  Invalidate();
}

void TImage32::SetColor(TColor Value) {
  color_ = Value;
  Invalidate();
}

void TImage32::SetHint(const std::string& Hint) { setToolTip(QString::fromStdString(Hint)); }

QPoint TImage32::BitmapOffset() const {
  if (bitmapAlign_ == baTopLeft) return {0, 0};
  // Integer division truncates toward zero: a 512-wide bitmap in a 269-wide
  // view starts at -121 (ImageViewTest::offsets).
  return {(width() - bitmap_->Width()) / 2, (height() - bitmap_->Height()) / 2};
}

void TImage32::Invalidate() {
  // Only marks the buffer stale; update() merges repeated calls into a single repaint from the
  // event loop.
  bufferValid_ = false;
  update();
}

void TImage32::RebuildBuffer() {
  buffer_.SetDimensions(width(), height());
  buffer_.FillAll(WinColorToColor32(color_));
  // An empty view or bitmap leaves just the colour fill; otherwise the whole bitmap is placed at
  // the offset and clipped to the buffer.
  if (!buffer_.IsEmpty() && !bitmap_->IsEmpty()) {
    const QPoint offset = BitmapOffset();
    TLockScope lock(*bitmap_);
    TransferBlock(&buffer_, offset.x(), offset.y(), buffer_.FullRect(), bitmap_.get(),
                  bitmap_->FullRect(), dmOpaque);
  }
  if (hasFocus()) DrawFocusRect();
  bufferValid_ = true;
}

// A dotted rectangle along the view's edge that inverts every other pixel,
// so it shows on any picture.
void TImage32::DrawFocusRect() {
  if (buffer_.IsEmpty()) return;
  buffer_.EnsureCanvas()->DrawFocusRect(buffer_.FullRect());
}

void TImage32::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The lock is held through the copy to the screen, because the QImage below wraps the buffer's
  // pixels without copying them.
  TLockScope lock(buffer_);
  try {
    // The size check catches a resize, which never calls Invalidate.
    if (!bufferValid_ || buffer_.Width() != width() || buffer_.Height() != height())
      RebuildBuffer();
  } catch (...) {
    // A buffer that cannot be had (out of memory) shows as the bare view;
    // a message box here would only bring the next failing repaint.
    bufferValid_ = false;
    painter.fillRect(rect(), ToQColor(color_));
    return;
  }
  // A zero-sized view has nothing to draw.
  if (buffer_.IsEmpty()) return;
  // RGB32 ignores the alpha byte: only red, green and blue are shown.
  const QImage frame(reinterpret_cast<const uchar*>(buffer_.PixelData()), buffer_.Width(),
                     buffer_.Height(), buffer_.Width() * 4, QImage::Format_RGB32);
  painter.drawImage(0, 0, frame);
}

void TImage32::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && OnDblClick) RunGuarded([this] { OnDblClick(this); });
}

void TImage32::focusInEvent(QFocusEvent* Event) {
  Invalidate();
  QWidget::focusInEvent(Event);
}

void TImage32::focusOutEvent(QFocusEvent* Event) {
  Invalidate();
  QWidget::focusOutEvent(Event);
}

std::string TImage32::DroppedFile(const QMimeData* Data) const {
  // Without a handler every drop is refused; several URLs, remote URLs and folders are refused
  // too.
  if (!OnDropFile || Data == nullptr || !Data->hasUrls()) return {};
  const QList<QUrl> urls = Data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QString path = urls.front().toLocalFile();
  if (path.isEmpty() || QFileInfo(path).isDir()) return {};
  return path.toStdString();
}

void TImage32::dragEnterEvent(QDragEnterEvent* Event) {
  // Ignoring the enter is what stops Qt from offering the move and drop events for this drag.
  if (DroppedFile(Event->mimeData()).empty()) return Event->ignore();
  Event->acceptProposedAction();
}

void TImage32::dragMoveEvent(QDragMoveEvent* Event) {
  if (DroppedFile(Event->mimeData()).empty()) return Event->ignore();
  Event->acceptProposedAction();
}

void TImage32::dropEvent(QDropEvent* Event) {
  const std::string file = DroppedFile(Event->mimeData());
  if (file.empty()) return Event->ignore();
  Event->acceptProposedAction();
  // The handler runs before this function returns, so capturing file by reference is sound.
  RunGuarded([&] { OnDropFile(this, file); });
}

void TImage32::contextMenuEvent(QContextMenuEvent* Event) {
  // Without a menu the event goes to the base class.
  if (PopupMenu == nullptr) return QWidget::contextMenuEvent(Event);
  const QPoint at =
      Event->reason() == QContextMenuEvent::Mouse ? Event->globalPos() : mapToGlobal(rect().center());
  PopupMenu->popup(at);
}
