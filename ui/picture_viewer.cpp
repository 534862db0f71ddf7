/*
 * Shows a TImage32's bitmap zoomed in a separate window. TViewerCanvas draws the bitmap at its
 * Zoom and is sized to picture × Zoom inside a scroll area. TPictureViewer keeps the authoritative
 * zoom_ and copies it into the canvas. Zoom is driven by the toolbar, by keys, by the wheel
 * through an event filter on the viewport, and by fit-to-window, which is recomputed on every
 * resize. The viewer takes over the source's OnPictureChange to follow edits and releases it when
 * destroyed. Stepped zooms lie on a logarithmic ladder of four steps per doubling, clamped to
 * between 1/64 and 32.
 */
#include "ui/picture_viewer.h"

#include "ui/image32.h"
#include "raster/bitmap/bitmap32.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinZoom = 1.0 / 64;
constexpr double kMaxZoom = 32;
constexpr int kStepsPerDoubling = 4;
constexpr int kWheelStep = 120;
constexpr int kCheckerCell = 8;

// A 2 × 2-cell tile, light with dark top-right and bottom-left cells; a QBrush repeats it into a
// checkerboard.
QPixmap CheckerTile() {
  QPixmap tile(2 * kCheckerCell, 2 * kCheckerCell);
  tile.fill(QColor(204, 204, 204));
  QPainter painter(&tile);
  painter.fillRect(kCheckerCell, 0, kCheckerCell, kCheckerCell, QColor(153, 153, 153));
  painter.fillRect(0, kCheckerCell, kCheckerCell, kCheckerCell, QColor(153, 153, 153));
  return tile;
}

// Where Zoom lies on the ladder of steps; a zoom on a step, up to rounding,
// is taken as that step (SteppedZoom).
double LadderPosition(double Zoom) { return std::log2(Zoom) * kStepsPerDoubling; }

// The inverse of LadderPosition: step 4 gives 2, step −4 gives 0.5, and step 1 gives about 1.189.
double LadderZoom(double Step) { return std::exp2(Step / kStepsPerDoubling); }

}  // namespace

// The picture at the viewer's zoom; only the exposed part is drawn, so a
// large bitmap at a high zoom costs no more than the window shows.
class TViewerCanvas : public QWidget {
public:
  TViewerCanvas(TImage32* View, QWidget* Parent) : QWidget(Parent), view_(View) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
  }

  double Zoom = 1.0;
  bool ShowAlpha = false;

  // Null once the view is gone.
  TBitmap32* Bitmap() const { return view_ ? view_->Bitmap() : nullptr; }

  QSize PictureSize() const {
    const TBitmap32* bitmap = Bitmap();
    return bitmap ? QSize(bitmap->Width(), bitmap->Height()) : QSize();
  }

  void FollowPicture() {
    // Never smaller than 1 × 1, even for an empty picture; for example, a 300 × 200 picture at
    // zoom 0.5 gives 150 × 100.
    const QSize picture = PictureSize();
    resize(std::max(1, int(std::lround(picture.width() * Zoom))),
           std::max(1, int(std::lround(picture.height() * Zoom))));
    update();
  }

protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter painter(this);
    const QRect exposed = Event->rect();
    // Built once, on the first paint of any canvas, and shared by all of them.
    static const QPixmap tile = CheckerTile();
    if (ShowAlpha)
      painter.fillRect(exposed, QBrush(tile));
    else
      painter.fillRect(exposed, Qt::black);
    TBitmap32* bitmap = Bitmap();
    if (bitmap == nullptr) return;
    // Locked before IsEmpty and held while the QImage below wraps the pixels without copying them.
    TLockScope lock(*bitmap);
    if (bitmap->IsEmpty()) return;
    // The bitmap's bytes are blue, green, red, alpha: Qt's ARGB32 (with
    // alpha, unpremultiplied) or RGB32 (alpha ignored) on this byte order.
    const QImage picture(reinterpret_cast<const uchar*>(bitmap->PixelData()), bitmap->Width(),
                         bitmap->Height(), bitmap->Width() * 4,
                         ShowAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The exposed area in picture pixels, rounded outward so partly exposed pixels are drawn. At
    // zoom 4, the exposed rectangle (10,10,20,20) becomes (2.5,2.5,5,5), then (2,2,6,6); its
    // target (8,8,24,24) covers the exposed area.
    const QRect source = QRectF(exposed.x() / Zoom, exposed.y() / Zoom, exposed.width() / Zoom,
                                exposed.height() / Zoom)
                             .toAlignedRect() &
                         picture.rect();
    if (source.isEmpty()) return;
    const QRectF target(source.x() * Zoom, source.y() * Zoom, source.width() * Zoom,
                        source.height() * Zoom);
    // Enlarged pixels stay sharp squares; a reduction is smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, Zoom < 1);
    painter.drawImage(target, picture, source);
  }

private:
  // Becomes null when the view is deleted, which is what lets Bitmap() return null.
  QPointer<TImage32> view_;
};

TPictureViewer::TPictureViewer(TImage32* Source, const QString& Title, QWidget* Parent)
    : QWidget(Parent, Qt::Window), source_(Source) {
  setWindowTitle(Title);
  // Created without a parent; setWidget gives the scroll area ownership. The filters catch wheel
  // events on the viewport and drag events on the canvas.
  canvas_ = new TViewerCanvas(Source, nullptr);
  canvas_->setObjectName("ViewerCanvas");

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName("ViewerScrollArea");
  scrollArea_->setBackgroundRole(QPalette::Dark);
  scrollArea_->setAlignment(Qt::AlignCenter);
  scrollArea_->setWidget(canvas_);
  scrollArea_->viewport()->installEventFilter(this);
  canvas_->installEventFilter(this);

  auto* toolBar = new QToolBar(this);
  fitAction_ = toolBar->addAction("Fit to window");
  fitAction_->setCheckable(true);
  fitAction_->setToolTip("Fit to window (F)");
  // The toggle comes back through SetFitToWindow, whether the user or the code changed the check.
  connect(fitAction_, &QAction::toggled, this, [this](bool Fit) { SetFitToWindow(Fit); });
  toolBar->addAction("1:1", this, [this] { SetZoom(1); })->setToolTip("Actual size (1)");
  toolBar->addAction("Zoom in", this, [this] { ZoomIn(); })->setToolTip("Zoom in (+, wheel)");
  toolBar->addAction("Zoom out", this, [this] { ZoomOut(); })->setToolTip("Zoom out (-, wheel)");
  toolBar->addSeparator();
  alphaAction_ = toolBar->addAction("Alpha over checkerboard");
  alphaAction_->setCheckable(true);
  alphaAction_->setToolTip("Show the alpha bytes over a checkerboard (A)");
  connect(alphaAction_, &QAction::toggled, this, [this](bool Show) { SetShowAlpha(Show); });

  status_ = new QLabel(this);
  status_->setObjectName("ViewerStatus");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(toolBar);
  layout->addWidget(scrollArea_, 1);
  layout->addWidget(status_);

  // Replaces any handler already assigned to the source.
  source_->OnPictureChange = [this](TObject*) { PictureChanged(); };
  canvas_->FollowPicture();
  UpdateStatus();

  // Room for the picture at 1:1 where the screen allows, else fitted to
  // three quarters of the screen (see showEvent).
  QSize room(1024, 768);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    room = screen->availableGeometry().size() * 3 / 4;
  // The height and width the toolbar, status line and margins add around the scroll area; the
  // window starts at least 320 × 240 and no larger than the room.
  const QSize chrome = sizeHint() - scrollArea_->sizeHint();
  resize((canvas_->size() + chrome + QSize(4, 4)).expandedTo({320, 240}).boundedTo(room));
  scrollArea_->setFocus();
}

TPictureViewer::~TPictureViewer() {
  // The handler is released only while the source still exists.
  if (source_) source_->OnPictureChange = nullptr;
}

QWidget* TPictureViewer::Canvas() const { return canvas_; }

bool TPictureViewer::FitToWindow() const { return fitAction_->isChecked(); }

bool TPictureViewer::ShowAlpha() const { return canvas_->ShowAlpha; }

void TPictureViewer::SetFitToWindow(bool Fit) {
  // setChecked emits toggled, which calls this again with the state already matching, so the fit
  // and the status update run once. Turning fit off keeps the fitted zoom.
  if (fitAction_->isChecked() != Fit) return fitAction_->setChecked(Fit);  // comes back here
  if (Fit) Refit();
  UpdateStatus();
}

void TPictureViewer::SetZoom(double Zoom) {
  // Any explicit zoom leaves fit mode first. The toggle only updates the status, and the viewport
  // centre then stays in place.
  fitAction_->setChecked(false);
  ApplyZoom(std::clamp(Zoom, kMinZoom, kMaxZoom), scrollArea_->viewport()->rect().center());
}

double TPictureViewer::SteppedZoom(int Steps) const {
  const double position = LadderPosition(zoom_);
  // The epsilon treats a zoom that is a hair off a step as that step. At zoom 2 (position 4, or
  // 3.9999999 after rounding), +1 gives step 5 and not step 4 again. At zoom 1.3 (position about
  // 1.51), +1 goes to step 2 (zoom 1.414) and −1 goes to step 1 (zoom 1.189).
  const double from = Steps > 0 ? std::floor(position + 1e-6) : std::ceil(position - 1e-6);
  return std::clamp(LadderZoom(from + Steps), kMinZoom, kMaxZoom);
}

void TPictureViewer::ZoomIn() { SetZoom(SteppedZoom(+1)); }

void TPictureViewer::ZoomOut() { SetZoom(SteppedZoom(-1)); }

void TPictureViewer::SetShowAlpha(bool Show) {
  // Same re-entry through toggled as in SetFitToWindow.
  if (alphaAction_->isChecked() != Show) return alphaAction_->setChecked(Show);
  canvas_->ShowAlpha = Show;
  canvas_->update();
}

QString TPictureViewer::StatusText() const {
  const QSize picture = canvas_->PictureSize();
  if (picture.isEmpty()) return "The picture is empty";
  QString text = QString("%1 x %2 pixels, %3 %")
                     .arg(picture.width())
                     .arg(picture.height())
                     .arg(zoom_ * 100, 0, 'f', zoom_ * 100 < 10 ? 1 : 0);
  if (FitToWindow()) text += " (fit to window)";
  return text;
}

void TPictureViewer::UpdateStatus() { status_->setText(StatusText()); }

// Anchor, a point of the viewport, keeps the picture point under it.
void TPictureViewer::ApplyZoom(double Zoom, QPointF Anchor) {
  QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
  QScrollBar* vertical = scrollArea_->verticalScrollBar();
  // The picture point under Anchor at the old zoom. After the canvas is resized, the scroll bars
  // are set so that this point at the new zoom lies under Anchor again: anchor (100,100) at scroll
  // 0 and zoom 1, zoomed to 2, scrolls to 100.
  const QPointF picturePoint =
      QPointF(canvas_->mapFrom(scrollArea_->viewport(), Anchor.toPoint())) / zoom_;
  zoom_ = Zoom;
  canvas_->Zoom = Zoom;
  canvas_->FollowPicture();
  horizontal->setValue(int(std::lround(picturePoint.x() * Zoom - Anchor.x())));
  vertical->setValue(int(std::lround(picturePoint.y() * Zoom - Anchor.y())));
  UpdateStatus();
}

void TPictureViewer::Refit() {
  const QSize picture = canvas_->PictureSize();
  if (picture.isEmpty()) return;
  // The viewport without scroll bars, less a pixel against rounding up.
  const QSize room = scrollArea_->maximumViewportSize() - QSize(1, 1);
  const double zoom = std::min(double(room.width()) / picture.width(),
                               double(room.height()) / picture.height());
  // The lower bound is below kMinZoom, so a very large picture can still fit the window. For
  // example, a 2000 × 1000 picture in a 799 × 599 room gets min(0.3995, 0.599), which is 0.3995.
  zoom_ = std::clamp(zoom, 1e-4, kMaxZoom);
  canvas_->Zoom = zoom_;
  canvas_->FollowPicture();
  UpdateStatus();
}

void TPictureViewer::PictureChanged() {
  // In fit mode a picture that changed size is refitted; otherwise the canvas just resizes to it.
  if (FitToWindow())
    Refit();
  else
    canvas_->FollowPicture();
  UpdateStatus();
}

void TPictureViewer::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (FitToWindow()) Refit();
}

void TPictureViewer::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  const QSize picture = canvas_->PictureSize();
  const QSize room = scrollArea_->maximumViewportSize();
  // Runs on every show, but only while the zoom is still the untouched 1:1. A picture larger than
  // the viewport then switches to fit mode.
  if (!FitToWindow() && zoom_ == 1 &&
      (picture.width() > room.width() || picture.height() > room.height()))
    SetFitToWindow(true);
}

void TPictureViewer::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Plus:
    // Accepting = as well lets the unshifted key zoom in where + shares that key.
    case Qt::Key_Equal:
      return ZoomIn();
    case Qt::Key_Minus:
      return ZoomOut();
    case Qt::Key_1:
      return SetZoom(1);
    case Qt::Key_F:
      return SetFitToWindow(!FitToWindow());
    case Qt::Key_A:
      return SetShowAlpha(!ShowAlpha());
    case Qt::Key_Escape:
      close();
      return;
    default:
      QWidget::keyPressEvent(Event);
  }
}

bool TPictureViewer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == scrollArea_->viewport() && Event->type() == QEvent::Wheel) {
    // A notch is 120; finer wheels and touchpads add up to whole steps.
    auto* wheel = static_cast<QWheelEvent*>(Event);
    // Integer division truncates toward zero, so the remainder keeps its sign: two 60s make one
    // step, and −180 makes one step out with −60 left over.
    pendingWheel_ += wheel->angleDelta().y();
    const int steps = pendingWheel_ / kWheelStep;
    pendingWheel_ -= steps * kWheelStep;
    if (steps != 0) {
      // The wheel position is already in viewport coordinates, the anchor ApplyZoom expects.
      fitAction_->setChecked(false);
      ApplyZoom(SteppedZoom(steps), wheel->position());
    }
    // Always consumed, so the wheel never scrolls the picture.
    return true;
  }
  const QEvent::Type type = Event->type();
  if (Watched == canvas_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                             type == QEvent::MouseButtonRelease)) {
    // A left-button drag moves the picture with the mouse.
    QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    QScrollBar* vertical = scrollArea_->verticalScrollBar();
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    // A release restores the cursor and is still passed on below.
    if (type == QEvent::MouseButtonRelease) {
      canvas_->setCursor(Qt::OpenHandCursor);
    } else if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      // Global positions are used because the canvas moves under the mouse while scrolling, which
      // would shift canvas coordinates.
      dragStart_ = mouse->globalPosition().toPoint();
      scrollStart_ = {horizontal->value(), vertical->value()};
      canvas_->setCursor(Qt::ClosedHandCursor);
      return true;
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
      const QPoint moved = mouse->globalPosition().toPoint() - dragStart_;
      horizontal->setValue(scrollStart_.x() - moved.x());
      vertical->setValue(scrollStart_.y() - moved.y());
      return true;
    }
  }
  // Every other event continues to its target.
  return QWidget::eventFilter(Watched, Event);
}
