/*
 * Wraps Qt widgets so they offer event-style callbacks (OnCreate, OnClick, OnKeyPress) and adds
 * helpers for fonts, colours and placement. Every callback runs through RunGuarded, so an
 * exception a handler raises is reported instead of unwinding through Qt. Key presses reach
 * OnKeyPress as one character, worked out by KeyChar.
 */
#include "ui/controls.h"

#include "ui/application.h"

#include <QKeyEvent>
#include <QPalette>

QFont PlatformFont(const char* Family, int Height, bool Bold) {
  QFont font(QString::fromLatin1(Family));
  // A negative Height is a pixel size and a positive one a point size: -12 gives 12 pixels, 12
  // gives 12 points.
  if (Height < 0)
    font.setPixelSize(-Height);
  else
    font.setPointSize(Height);
  font.setBold(Bold);
  return font;
}

void SetControlColor(QWidget* Control, TColor Color) {
  // Window, Base and Button are all set so that frames, edit fields and buttons each take the
  // colour; auto-fill makes the Window colour actually paint.
  QPalette palette = Control->palette();
  palette.setColor(QPalette::Window, ToQColor(Color));
  palette.setColor(QPalette::Base, ToQColor(Color));
  palette.setColor(QPalette::Button, ToQColor(Color));
  Control->setPalette(palette);
  Control->setAutoFillBackground(true);
}

void PlaceControl(QWidget* Control, const char* Name, int Left, int Top, int Width, int Height) {
  Control->setObjectName(QString::fromLatin1(Name));
  Control->setGeometry(Left, Top, Width, Height);
}

namespace {

// The character a key press produces, as the form framework passes it on:
// Escape 27, Enter 13, else the first character of the text; 0 for none.
char KeyChar(const QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    // Backspace gives 8 as well.
    case Qt::Key_Backspace:
      return 8;
    default:
      break;
  }
  const QString text = Event->text();
  // Multi-character text and non-ASCII characters give 0, which DispatchKeyPress does not pass on.
  if (text.size() != 1 || text[0].unicode() > 0x7F) return 0;
  return static_cast<char>(text[0].unicode());
}

bool IsEnter(const QKeyEvent* Event) {
  return Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
}

}  // namespace

bool DispatchKeyPress(const TKeyPressEvent& OnKeyPress, TObject* Sender, QKeyEvent* Event) {
  char key = KeyChar(Event);
  if (!OnKeyPress || key == 0) return false;
  RunGuarded([&] { OnKeyPress(Sender, key); });
  return key == 0;
}

TForm::TForm(QWidget* Parent) : QWidget(Parent) {}

void TForm::AfterConstruction() {
  // CreateForm calls this after the form is adopted, so the caller's reference is already set when
  // OnCreate runs.
  if (OnCreate) RunGuarded([this] { OnCreate(this); });
}

void TForm::SetBounds(int Left, int Top, int ClientWidth, int ClientHeight) {
  move(Left, Top);
  resize(ClientWidth, ClientHeight);
}

void TForm::SetCaption(const std::string& Caption) {
  setWindowTitle(QString::fromStdString(Caption));
}

void TForm::keyPressEvent(QKeyEvent* Event) {
  // Enter clicks the default button only while it is enabled and visible; otherwise the key goes
  // on to QWidget.
  if (IsEnter(Event) && defaultButton_ != nullptr && defaultButton_->isEnabled() &&
      defaultButton_->isVisibleTo(this)) {
    defaultButton_->click();
    return;
  }
  QWidget::keyPressEvent(Event);
}

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

TLabel::TLabel(QWidget* Parent) : QLabel(Parent) {}

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {
  // Outside a dialog Qt buttons ignore Enter; these take it, like Space.
  setAutoDefault(true);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) RunGuarded([this] { OnClick(this); });
  });
}

void TButton::keyPressEvent(QKeyEvent* Event) {
  if (DispatchKeyPress(OnKeyPress, this, Event)) return;
  QPushButton::keyPressEvent(Event);
}

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent) {}

void TEdit::keyPressEvent(QKeyEvent* Event) {
  if (DispatchKeyPress(OnKeyPress, this, Event)) return;
  QLineEdit::keyPressEvent(Event);
}
