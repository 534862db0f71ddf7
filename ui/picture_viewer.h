#pragma once

// A window showing the whole bitmap of an image view, which the view itself
// shows only at 1:1 and clipped: fitted to the window, or at a zoom from
// 1/64 to 32 with the scroll bars, the arrow keys or a drag to move about.
// Zoom follows the wheel (about the point under the mouse) and the "+" and
// "-" keys. The alpha bytes are ignored, as in the panes, or shown over a
// checkerboard. The viewer follows its view: each change of the view's
// picture shows with the view's own repaint.

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;
class TImage32;
class TViewerCanvas;

class TPictureViewer : public QWidget {
public:
  // A window of its own that stays with Parent (closed with it).
  TPictureViewer(TImage32* Source, const QString& Title, QWidget* Parent);
  ~TPictureViewer() override;

  TImage32* Source() const { return source_; }

  double Zoom() const { return zoom_; }
  bool FitToWindow() const;
  bool ShowAlpha() const;

  void SetFitToWindow(bool Fit);
  // Leaves fit mode; Zoom is kept within 1/64 .. 32.
  void SetZoom(double Zoom);
  // One step up or down the zoom ladder (powers of the fourth root of 2,
  // so 1:1 and every power of 2 are on it).
  void ZoomIn();
  void ZoomOut();
  void SetShowAlpha(bool Show);

  QScrollArea* ScrollArea() const { return scrollArea_; }
  // The widget the picture is drawn on, Zoom times the bitmap's size.
  QWidget* Canvas() const;
  // "W x H pixels, Z %", or that the picture is empty.
  QString StatusText() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void PictureChanged();
  // The zoom Steps ladder steps away from the current one, within limits.
  double SteppedZoom(int Steps) const;
  void ApplyZoom(double Zoom, QPointF Anchor);
  void Refit();
  void UpdateStatus();

  // Null once the view is gone (both torn down with their window).
  QPointer<TImage32> source_;
  TViewerCanvas* canvas_;
  QScrollArea* scrollArea_;
  QLabel* status_;
  QAction* fitAction_;
  QAction* alphaAction_;
  double zoom_ = 1.0;
  int pendingWheel_ = 0;
  QPoint dragStart_;
  QPoint scrollStart_;
};
