#pragma once

// The image view: shows the TBitmap32 it owns at the bitmap's own size,
// aligned in the view and clipped, on the view colour wherever the bitmap
// does not cover it; alpha has no effect on the display. Painting goes
// through an off-screen TBitmap32 of the view's size, copied to the screen in
// one operation and rebuilt only after the bitmap signals a change (OnChange,
// OnResize), after NotifyViewChanged, or when the view changes size. Repaints
// are deferred to the event loop, so a handler that changes the bitmap
// several times shows only the final state.

#include "base/colors.h"
#include "base/object.h"
#include "raster/bitmap/bitmap32.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QMimeData;

// A file dropped on a view, by its local path.
using TDropFileEvent = std::function<void(TObject* Sender, const std::string& FileName)>;

template <class TClass>
TDropFileEvent MethodEvent(TClass* Self, void (TClass::*Method)(TObject*, const std::string&)) {
  return [Self, Method](TObject* Sender, const std::string& FileName) {
    (Self->*Method)(Sender, FileName);
  };
}

enum TBitmapAlign : uint8_t { baTopLeft, baCenter };

// How the view sizes its bitmap. smNormal shows it at its own size, whatever
// Scale says.
enum TScaleMode : uint8_t { smNormal };

class TImage32 : public QWidget, public TObject {
public:
  explicit TImage32(QWidget* Parent);
  ~TImage32() override;
  const char* ClassName() const override { return "TImage32"; }

  TBitmap32* Bitmap() const { return bitmap_.get(); }

  // Schedules a repaint from the bitmap as it is now; pixel writes that
  // signal nothing become visible only after this call.
  void NotifyViewChanged();

  TBitmapAlign BitmapAlign() const { return bitmapAlign_; }
  void SetBitmapAlign(TBitmapAlign Value);
  TScaleMode ScaleMode() const { return scaleMode_; }
  void SetScaleMode(TScaleMode Value);
  // The zoom factor of the scaling modes; it has no effect under smNormal.
  // A value that is not a positive number raises.
  double Scale() const { return scale_; }
  void SetScale(double Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  void SetHint(const std::string& Hint);

  // Where the bitmap's top-left pixel lies in the view.
  QPoint BitmapOffset() const;

  TNotifyEvent OnDblClick;
  // Fired after the bitmap changed (OnChange, OnResize) or NotifyViewChanged
  // was called: for whoever shows the same bitmap elsewhere.
  TNotifyEvent OnPictureChange;
  // While assigned, the view takes the drop of exactly one local file that
  // is not a folder, and refuses every other drop.
  TDropFileEvent OnDropFile;
  // Shown at the mouse on a right click, or at the view's centre by the
  // menu key; not owned.
  QMenu* PopupMenu = nullptr;

  // The file a drop would deliver to OnDropFile, or an empty string when
  // the view refuses it.
  std::string DroppedFile(const QMimeData* Data) const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

private:
  void Invalidate();
  void PictureChanged();
  void RebuildBuffer();
  void DrawFocusRect();

  std::unique_ptr<TBitmap32> bitmap_;
  TBitmap32 buffer_;
  bool bufferValid_ = false;
  TBitmapAlign bitmapAlign_ = baCenter;
  TScaleMode scaleMode_ = smNormal;
  double scale_ = 1;
  TColor color_ = clBlack;
};
