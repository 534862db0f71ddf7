/*
 * Drives the main window through its real widgets with Qt Test. Before each test, init makes a
 * fresh temporary folder holding two 256 x 256 JPEG default textures. Open then makes that folder
 * current, creates a TApplication and the global MainForm, and collects error reports through
 * OnException instead of message boxes. Picture dialogs are answered by setting their Answer
 * callback, and loads are triggered by double-clicks, synthetic drops and context menu actions.
 * Window state is compared through copies of the four bitmaps plus the formula box text. cleanup
 * tears everything down in a fixed order so the next test starts clean.
 */
#include "app/main_form.h"
#include "pictures/picture_layer.h"
#include "ui/application.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <optional>

namespace {

// Smooth patterns survive JPEG compression well enough to tell A from B.
QRgb PatternA(int x, int y) { return qRgb(x % 256, 40, 255 - y % 256); }
// PatternB varies in different channels from PatternA, so the two stay distinguishable after lossy
// compression.
QRgb PatternB(int x, int y) { return qRgb(30, y % 256, (x / 2) % 256); }

// Format_RGB32 keeps the pattern opaque, and quality 95 keeps JPEG loss small. A failed save fails
// the test, and QVERIFY2 returns only from this helper.
void WriteJpeg(const QString& Path, int Width, int Height, QRgb (*Pattern)(int, int)) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) image.setPixel(x, y, Pattern(x, y));
  QVERIFY2(image.save(Path, "JPEG", 95), qPrintable(Path));
}

// What the program's own loader makes of a file.
std::unique_ptr<TBitmap32> ReadBack(const QString& Path) {
  // Comparisons use the program's own decoding of a file rather than the pattern, because JPEG
  // does not reproduce the pattern exactly.
  auto bitmap = std::make_unique<TBitmap32>();
  bitmap->ReadPictureFile(Path.toStdString());
  return bitmap;
}

// Assign makes an independent snapshot, so later drawing into Source leaves the copy as it was.
std::unique_ptr<TBitmap32> Copy(TBitmap32* Source) {
  auto bitmap = std::make_unique<TBitmap32>();
  bitmap->Assign(Source);
  return bitmap;
}

// Bitmaps of different size are unequal before any memory is read. Otherwise the raw pixel memory,
// 4 bytes per pixel, is compared in one block.
bool SamePixels(const TBitmap32& A, const TBitmap32& B) {
  return A.Width() == B.Width() && A.Height() == B.Height() &&
         std::memcmp(A.PixelData(), B.PixelData(), size_t(A.Width()) * A.Height() * 4) == 0;
}

// This mask keeps the three colour bytes and drops alpha. Texture B's alpha holds the weight (see
// smallPictureIntoWeightmap), so only colour is compared with a file.
constexpr TColor32 kRgb = 0x00FFFFFF;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray Bytes(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each path becomes a local file URL, and the caller owns the returned object.
QMimeData* FileDrag(const QStringList& Paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : Paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

// Drags Data over Target and drops it there, as the platform delivers a
// drop; false when Target refuses it.
bool DragAndDrop(QWidget* Target, QMimeData* Data) {
  // DragAndDrop takes ownership, so the data is deleted once both events have been sent, or after
  // the refused enter.
  std::unique_ptr<QMimeData> owned(Data);
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &enter);
  // The drop is sent only when the enter was accepted, the same way a platform drag proceeds.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &drop);
  return drop.isAccepted();
}

// What the window holds: the four bitmaps and the formula box.
struct WindowState {
  // The bitmaps are held in State's order: TexA, TexB, Weightmap, Comb.
  std::vector<std::unique_ptr<TBitmap32>> Bitmaps;
  QString Formula;

  // Both sides come from State, so each holds four bitmaps, and the pairs are compared index by
  // index.
  bool operator==(const WindowState& Other) const {
    for (size_t i = 0; i < Bitmaps.size(); ++i)
      if (!SamePixels(*Bitmaps[i], *Other.Bitmaps[i])) return false;
    return Formula == Other.Formula;
  }
};

// Every bitmap is copied, so the snapshot survives later changes to the window.
WindowState State(const TMainForm& Form) {
  WindowState state;
  const TMixBitmaps m = Form.Bitmaps();
  for (TBitmap32* b : {m.TexA, m.TexB, m.Weightmap, m.Comb}) state.Bitmaps.push_back(Copy(b));
  state.Formula = Form.Edit1->text();
  return state;
}

// Takes the next modal message box as the user would see it, and closes it.
struct BoxReader {
  QString Title;
  QString Text;
  int Boxes = 0;

  // The zero-delay timer fires inside the modal box's own event loop, while the caller is still
  // blocked. Accepting the box lets its exec return, and Boxes counts how many were seen.
  void Arm() {
    QTimer::singleShot(0, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++Boxes;
        Title = box->windowTitle();
        Text = box->text();
        box->accept();
      }
    });
  }
};

// Counts paint events reaching a widget. Returning false lets each paint go on to the widget.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

  int argc = 0;
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<TApplication> application;
  QStringList reports;
  // The working directory is captured when the test object is built and restored in cleanup,
  // because Open changes it.
  QString startDir = QDir::currentPath();

  QString Path(const char* Name) const { return dir->filePath(Name); }

  // Creates the window in the fixture folder, as the program does.
  void Open() {
    // The default textures are opened by relative name, which is why the reports say
    // "texture_a.jpg". The fixture folder must therefore be current before the form is created.
    QVERIFY(QDir::setCurrent(dir->path()));
    // The application is built with no arguments: argc 0 and a null argument vector.
    application = std::make_unique<TApplication>(argc, nullptr);
    // Reports are collected as text instead of being shown in a modal box, so no test blocks.
    application->OnException = [this](const std::string& m) {
      reports << QString::fromStdString(m);
    };
    // CreateForm sets the global MainForm that the tests use.
    application->CreateForm(MainForm);
  }

  // An empty optional answers as a cancelled dialog, and a file name answers as the chosen file.
  void Answer(TPictureDialog& Dialog, std::optional<QString> FileName) {
    Dialog.Answer = [FileName]() -> std::optional<std::string> {
      if (!FileName) return std::nullopt;
      return FileName->toStdString();
    };
  }

  // Focus and key tests need the window both shown and active.
  void ShowActive() {
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
  }

  QWidget* Control(const QString& Name) { return MainForm->findChild<QWidget*>(Name); }

  void Click(QWidget* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

private slots:
  // As the program does at start.
  void initTestCase() { InstallPictureLayer(); }
  // Every test gets its own folder with freshly written default textures, so no test sees
  // another's files.
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    reports.clear();
    WriteJpeg(Path("texture_a.jpg"), 256, 256, PatternA);
    WriteJpeg(Path("texture_b.jpg"), 256, 256, PatternB);
  }

  // The application goes first, taking the window with it. MainForm is cleared so it does not
  // dangle, and the directory is restored before the temporary folder is removed.
  void cleanup() {
    application.reset();
    MainForm = nullptr;
    QDir::setCurrent(startDir);
    dir.reset();
  }

  // Formula 1 is x, so every weightmap row shows grey c at column c. Weight 0 at column 0 makes
  // Comb equal texture A there, and weight 255 at column 255 makes it equal texture B. Texture B
  // matches the file in colour only.
  void firstWindow() {
    Open();
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join("; ")));
    QCOMPARE(MainForm->Edit1->text(), QString("1:  x"));
    const TMixBitmaps m = MainForm->Bitmaps();
    QCOMPARE(m.Weightmap->Width(), 256);
    for (int r = 0; r < 256; r += 51)
      for (int c = 0; c < 256; ++c)
        QCOMPARE(*m.Weightmap->PixelAddress(c, r), MakeColor32(c, c, c, 255));
    const auto a = ReadBack(Path("texture_a.jpg"));
    const auto b = ReadBack(Path("texture_b.jpg"));
    QCOMPARE(m.Comb->Width(), 256);
    for (int r = 0; r < 256; ++r) {
      QCOMPARE(*m.Comb->PixelAddress(0, r), *a->PixelAddress(0, r));
      QCOMPARE(*m.Comb->PixelAddress(255, r), *b->PixelAddress(255, r));
      QCOMPARE(*m.TexB->PixelAddress(255, r) & kRgb, *b->PixelAddress(255, r) & kRgb);
    }
  }

  // A form made without Open has nothing loaded: design-time text and an empty weightmap.
  void designTimeText() {
    TMainForm form;
    QCOMPARE(form.Edit1->text(), QString("loaded image"));
    QVERIFY(form.WeightmapImg->Bitmap()->IsEmpty());
  }

  // Each row gives a control's name, class name, parent's object name, geometry and shown text.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* kind, const char* parent, QRect bounds,
                        const char* text) {
      QTest::newRow(name) << name << kind << parent << bounds << text;
    };
    row("TexAPnl", "TPanel", "MainForm", {8, 8, 273, 289}, "");
    row("Label1", "TLabel", "TexAPnl", {2, 2, 269, 16}, "Texture A");
    row("TexAImg", "TImage32", "TexAPnl", {2, 18, 269, 269}, "Load Texture with Double Click");
    row("TexBPnl", "TPanel", "MainForm", {288, 8, 273, 289}, "");
    row("Label2", "TLabel", "TexBPnl", {2, 2, 269, 16}, "Texture B");
    row("TexBImg", "TImage32", "TexBPnl", {2, 18, 269, 269}, "Load Texture with Double Click");
    row("WeightmapPnl", "TPanel", "MainForm", {8, 304, 273, 289}, "");
    row("Label3", "TLabel", "WeightmapPnl", {2, 2, 269, 16}, "Weightmap");
    row("WeightmapImg", "TImage32", "WeightmapPnl", {2, 18, 269, 269},
        "Load Weightmap Texture with Double Click");
    row("CombPnl", "TPanel", "MainForm", {288, 304, 273, 289}, "");
    row("Label4", "TLabel", "CombPnl", {2, 2, 269, 16}, "Combined Texture");
    row("CombImg", "TImage32", "CombPnl", {2, 18, 269, 269}, "Save Texture with Double Click");
    row("Button1", "TButton", "MainForm", {8, 600, 49, 21}, "previous");
    row("Button2", "TButton", "MainForm", {64, 600, 57, 21}, "next");
    row("Edit1", "TEdit", "MainForm", {128, 600, 321, 21}, "1:  x");
    row("Button3", "TButton", "MainForm", {480, 599, 81, 26}, "close");
  }

  // Text is the caption, the box text, or for the panes their hint.
  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    QFETCH(QString, text);
    Open();
    QWidget* control = Control(name);
    QVERIFY(control != nullptr);
    // The class name comes from the control's TObject side, so every listed control must also be a
    // TObject.
    QCOMPARE(QString(dynamic_cast<TObject*>(control)->ClassName()), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), bounds);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) shown = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
    if (auto* image = dynamic_cast<TImage32*>(control)) {
      shown = image->toolTip();
      QCOMPARE(image->BitmapAlign(), baCenter);
      QCOMPARE(image->Color(), clBlack);
      QCOMPARE(image->ScaleMode(), smNormal);
      QCOMPARE(image->Scale(), 1.0);
    }
    QCOMPARE(shown, text);
    // Only the image panes carry a tooltip. For every other control it must be empty.
    QCOMPARE(control->toolTip().isEmpty(), kind != "TImage32");
  }

  void formSettings() {
    Open();
    QCOMPARE(MainForm->windowTitle(), QString("Quorvane"));
    QCOMPARE(MainForm->objectName(), QString("MainForm"));
    QCOMPARE(MainForm->font().pixelSize(), 11);
    QCOMPARE(MainForm->font().family(), QString("MS Sans Serif"));
    QCOMPARE(MainForm->Label1->font().family(), QString("Tahoma"));
    QVERIFY(MainForm->Label1->font().bold());
    QCOMPARE(MainForm->Label1->alignment(), Qt::AlignCenter);
    QCOMPARE(MainForm->Label1->palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(MainForm->Edit1->palette().color(QPalette::Base), QColor(212, 208, 200));
    QVERIFY(MainForm->Edit1->isReadOnly());
    // Button2 ("next") is the default button, which is why Enter runs it in keys.
    QCOMPARE(MainForm->DefaultButton(), MainForm->Button2);
    QCOMPARE(MainForm->OpenPictureDialog1.Filter,
             std::string("Alle (*.tga;*.jpg;*.jpeg;*.bmp)|*.tga;*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|"
                         "Targa (*.tga)|*.tga|JPEG-Grafikdatei (*.jpg)|*.jpg|"
                         "JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    QCOMPARE(MainForm->SavePictureDialog1.Filter,
             std::string("Alle (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|Bitmaps (*.bmp)|*.bmp|"
                         "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg"));
  }

  // Walks the focus chain from TexAImg and keeps only widgets that take Tab focus. The cap of 20
  // ends the walk if the chain never returns to its start.
  void tabOrder() {
    Open();
    const QStringList expected{"TexAImg", "TexBImg", "WeightmapImg", "CombImg",
                               "Button1", "Button2", "Button3",      "Edit1"};
    QStringList chain;
    QWidget* w = MainForm->TexAImg;
    do {
      if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
      w = w->nextInFocusChain();
    } while (w != MainForm->TexAImg && chain.size() < 20);
    QCOMPARE(chain, expected);
  }

  // 'p' clicks previous and 'n' clicks next. Numbers wrap within 1..24, so one previous from 1
  // gives 24, and ten nexts give 11.
  void stepping_data() {
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("text");
    QTest::newRow("previous wraps to 24") << "p"
                                          << "24:  x xor y";
    QTest::newRow("next from 24 wraps to 1") << "pn"
                                             << "1:  x";
    QTest::newRow("next") << "n"
                          << "2:  y";
    QTest::newRow("two back") << "pp"
                              << "23:  (cosTab[2*x]+cosTab[2*y])/2";
    QTest::newRow("full round") << QString(24, 'n') << "1:  x";
    QTest::newRow("to eleven") << QString(10, 'n') << "11:  min(255,255*y/(255-x)";
  }

  void stepping() {
    QFETCH(QString, clicks);
    QFETCH(QString, text);
    Open();
    for (QChar c : clicks) Click(c == 'p' ? MainForm->Button1 : MainForm->Button2);
    QCOMPARE(MainForm->Edit1->text(), text);
    QVERIFY(reports.isEmpty());
  }

  // The 256-pixel bitmap is centred in the 269-pixel view, offset (269 - 256) / 2 = 6. View row 6
  // is y = 255 (white), row 261 is y = 0 (black), and row 134 is y = 127. Column 5 lies outside
  // the bitmap and shows the black background.
  void weightmapShowsFormula() {
    Open();
    Click(MainForm->Button2);  // formula 2: y, white on top
    TImage32* view = MainForm->WeightmapImg;
    const QImage shown = view->grab().toImage();
    QCOMPARE(QRgb(shown.pixel(100, 6)), QRgb(0xFFFFFFFF));
    QCOMPARE(QRgb(shown.pixel(100, 261)), QRgb(0xFF000000));
    QCOMPARE(QRgb(shown.pixel(100, 6 + 128)), qRgb(127, 127, 127));
    QCOMPARE(QRgb(shown.pixel(5, 100)), QRgb(0xFF000000));
  }

  // A handler that changes a pane's bitmap several times (copy, blend) gets
  // one repaint, after it has returned.
  void repaintsAreDeferredAndCoalesced() {
    Open();
    ShowActive();
    PaintCounter counter;
    MainForm->CombImg->installEventFilter(&counter);
    // Repaints are posted events: handling everything pending settles the
    // window deterministically, before counting and after.
    QCoreApplication::processEvents();
    // Counting starts only after pending events are handled, so earlier repaints are not counted.
    counter.paints = 0;
    MainForm->Button2->click();
    // No paint may happen inside the click handler itself, and QTRY_COMPARE then waits for the
    // deferred one.
    QCOMPARE(counter.paints, 0);
    QTRY_COMPARE(counter.paints, 1);
    QCoreApplication::processEvents();
    // Handling everything again must not bring a second paint, which shows that the handler's
    // several bitmap changes were merged into one.
    QCOMPARE(counter.paints, 1);
  }

  // Escape closes the window from "previous", "next" and the formula box
  // only; Enter runs "next" unless the focused button takes it itself.
  void keys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");
    const auto row = [](const char* name, const char* focus, Qt::Key key, const char* text,
                        bool closes) {
      QTest::newRow(name) << focus << int(key) << text << closes;
    };
    row("escape in previous", "Button1", Qt::Key_Escape, "1:  x", true);
    row("escape in next", "Button2", Qt::Key_Escape, "1:  x", true);
    row("escape in formula box", "Edit1", Qt::Key_Escape, "1:  x", true);
    row("escape in close", "Button3", Qt::Key_Escape, "1:  x", false);
    row("escape in texture pane", "TexAImg", Qt::Key_Escape, "1:  x", false);
    row("escape in combined pane", "CombImg", Qt::Key_Escape, "1:  x", false);
    row("enter in formula box runs next", "Edit1", Qt::Key_Return, "2:  y", false);
    row("enter in pane runs next", "TexBImg", Qt::Key_Return, "2:  y", false);
    row("enter in next", "Button2", Qt::Key_Return, "2:  y", false);
    // Previous takes Enter itself, stepping from 1 back to 24, instead of passing it to next.
    row("enter in previous takes it", "Button1", Qt::Key_Return, "24:  x xor y", false);
    row("enter in close takes it", "Button3", Qt::Key_Return, "1:  x", true);
  }

  void keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, closes);
    Open();
    ShowActive();
    QWidget* target = Control(focus);
    target->setFocus();
    // Key events go to the focused widget, so the test waits until focus has actually moved.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(MainForm->Edit1->text(), text);
    QCOMPARE(MainForm->isVisible(), !closes);
  }

  void closeButton() {
    Open();
    ShowActive();
    Click(MainForm->Button3);
    QVERIFY(!MainForm->isVisible());
  }

  // A 512 x 512 texture B, loaded into its pane or read at start-up, ends
  // up 256 x 256 showing source pixel (2c, 2r) at pane pixel (c, r): scaled
  // to the weightmap's size, not wiped by the resize.
  void largeTextureBIsScaled_data() {
    QTest::addColumn<bool>("atStartUp");
    QTest::newRow("loaded into the pane") << false;
    QTest::newRow("default texture") << true;
  }

  // At start-up the default texture_b.jpg is overwritten with a 512 x 512 picture before Open.
  // Otherwise big.jpg is loaded by double-click. Every third pixel is checked against source pixel
  // (2c, 2r), colour bytes only.
  void largeTextureBIsScaled() {
    QFETCH(bool, atStartUp);
    const QString file = Path(atStartUp ? "texture_b.jpg" : "big.jpg");
    WriteJpeg(file, 512, 512, atStartUp ? PatternB : PatternA);
    Open();
    if (!atStartUp) {
      Answer(MainForm->OpenPictureDialog1, file);
      QTest::mouseDClick(MainForm->TexBImg, Qt::LeftButton);
    }
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join("; ")));
    const auto source = ReadBack(file);
    TBitmap32* b = MainForm->TexBImg->Bitmap();
    QCOMPARE(b->Width(), 256);
    QCOMPARE(b->Height(), 256);
    for (int r = 0; r < 256; r += 3)
      for (int c = 0; c < 256; c += 3)
        if ((*b->PixelAddress(c, r) & kRgb) != (*source->PixelAddress(2 * c, 2 * r) & kRgb))
          QFAIL(qPrintable(QString("pane pixel %1, %2").arg(c).arg(r)));
    // Under formula 1 column 255 has weight 255, so Comb shows texture B there: pane pixel (255,
    // 9) comes from source pixel (510, 18).
    QCOMPARE(*MainForm->CombImg->Bitmap()->PixelAddress(255, 9) & kRgb,
             *source->PixelAddress(510, 18) & kRgb);
  }

  // The formula box keeps its text, and "next" steps on from it.
  void smallPictureIntoWeightmap() {
    // A 100 x 50 picture is stretched to 256 x 256 with truncating factors 100/256 = 0.390625 and
    // 50/256 = 0.1953125. For example, column 255 reads source column 99 and row 7 reads source
    // row 1.
    Open();
    WriteJpeg(Path("small.jpg"), 100, 50, PatternB);
    const auto source = ReadBack(Path("small.jpg"));
    Answer(MainForm->OpenPictureDialog1, Path("small.jpg"));
    QTest::mouseDClick(MainForm->WeightmapImg, Qt::LeftButton);
    TBitmap32* w = MainForm->WeightmapImg->Bitmap();
    QCOMPARE(w->Width(), 256);
    for (int k = 0; k < 256; ++k) {
      QCOMPARE(*w->PixelAddress(k, 7),
               *source->PixelAddress(int(k * 0.390625), int(7 * 0.1953125)));
      QCOMPARE(*w->PixelAddress(3, k),
               *source->PixelAddress(int(3 * 0.390625), int(k * 0.1953125)));
    }
    QCOMPARE(MainForm->Edit1->text(), QString("1:  x"));
    for (int i = 0; i < 256 * 256; i += 101)
      QCOMPARE(MainForm->TexBImg->Bitmap()->PixelData()[i] >> 24, w->PixelData()[i] & 0xFF);
    Click(MainForm->Button2);
    QCOMPARE(MainForm->Edit1->text(), QString("2:  y"));
  }

  // Comb is painted green first. After a cancelled dialog it holds the combined pixels again, so
  // the combination is rebuilt even when no file is chosen.
  void cancelledLoadStillRecombines() {
    Open();
    TBitmap32* comb = MainForm->CombImg->Bitmap();
    const auto combined = Copy(comb);
    comb->FillAll(0xFF00FF00);
    Answer(MainForm->OpenPictureDialog1, std::nullopt);
    QTest::mouseDClick(MainForm->TexAImg, Qt::LeftButton);
    QVERIFY(SamePixels(*comb, *combined));
    QVERIFY(reports.isEmpty());
  }

  // The file is named .jpg but the content is checked as a bitmap: "BM" at the start, then 54
  // header bytes plus 4 bytes for each of 65536 pixels. Byte 28 of a BMP header holds the bits per
  // pixel, here 32.
  void saveWritesA32BitBitmap() {
    Open();
    Answer(MainForm->SavePictureDialog1, Path("out.jpg"));
    QTest::mouseDClick(MainForm->CombImg, Qt::LeftButton);
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join("; ")));
    QFile file(Path("out.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() >= 54 + 256 * 256 * 4);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(int(uint8_t(bytes[28])), 32);
    // A cancelled save writes nothing.
    file.close();
    QVERIFY(QFile::remove(Path("out.jpg")));
    Answer(MainForm->SavePictureDialog1, std::nullopt);
    QTest::mouseDClick(MainForm->CombImg, Qt::LeftButton);
    QVERIFY(!QFile::exists(Path("out.jpg")));
  }

  // The report says what failed and on which file, then the error's own
  // message as the loader words it.
  void failedLoadChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("targa") << "picture.tga" << QByteArray(18, '\0')
                           << "Unknown picture file extension (.tga)";
    QTest::newRow("broken jpeg") << "broken.jpg" << QByteArray("not a JPEG stream")
                                 << "JPEG-Fehler #";
    QTest::newRow("missing") << "missing.bmp" << QByteArray() << "Cannot open file";
  }

  void failedLoadChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Open();
    if (!content.isEmpty()) {
      QFile file(Path(qPrintable(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    TBitmap32* a = MainForm->TexAImg->Bitmap();
    TBitmap32* comb = MainForm->CombImg->Bitmap();
    const auto aBefore = Copy(a);
    comb->FillAll(0xFF00FF00);  // a run of Recombine would show
    const auto combBefore = Copy(comb);
    Answer(MainForm->OpenPictureDialog1, Path(qPrintable(name)));
    QTest::mouseDClick(MainForm->TexAImg, Qt::LeftButton);
    // Exactly one report with two lines: which load failed, and then the loader's message.
    QCOMPARE(reports.size(), 1);
    const QStringList lines = reports[0].split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "Could not load \"" + Path(qPrintable(name)) + "\" into Texture A.");
    QVERIFY2(lines[1].startsWith(message), qPrintable(lines[1]));
    // A failed load leaves texture A as it was, and Comb still shows the green fill, so no
    // recombination ran.
    QVERIFY(SamePixels(*a, *aBefore));
    QVERIFY(SamePixels(*comb, *combBefore));
    Click(MainForm->Button2);  // the program goes on
    QCOMPARE(MainForm->Edit1->text(), QString("2:  y"));
  }

  // A zero-byte JPEG reads as an empty picture: nothing is drawn, no error,
  // and the combination is rebuilt.
  void zeroByteJpegDrawsNothing() {
    Open();
    QFile empty(Path("empty.jpg"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    TBitmap32* a = MainForm->TexAImg->Bitmap();
    TBitmap32* comb = MainForm->CombImg->Bitmap();
    const auto aBefore = Copy(a);
    const auto combined = Copy(comb);
    comb->FillAll(0xFF00FF00);
    Answer(MainForm->OpenPictureDialog1, Path("empty.jpg"));
    QTest::mouseDClick(MainForm->TexAImg, Qt::LeftButton);
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join("; ")));
    QVERIFY(SamePixels(*a, *aBefore));
    // Comb is back to the pixels it had before the green fill, so recombination did run.
    QVERIFY(SamePixels(*comb, *combined));
  }

  // A missing default texture is reported, and start-up still sizes the
  // weightmap and shows formula 1; the empty texture A stays loadable.
  void missingTextureA() {
    QVERIFY(QFile::remove(Path("texture_a.jpg")));
    Open();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(MainForm->Edit1->text(), QString("1:  x"));
    const TMixBitmaps m = MainForm->Bitmaps();
    QCOMPARE(m.Weightmap->Width(), 256);
    QCOMPARE(*m.Weightmap->PixelAddress(200, 3), MakeColor32(200, 200, 200, 255));
    QVERIFY(m.TexA->IsEmpty());
    QVERIFY(m.Comb->IsEmpty());
    Click(MainForm->Button2);
    QCOMPARE(reports.size(), 1);  // no "Destination bitmap is nil or empty"

    WriteJpeg(Path("small.jpg"), 100, 50, PatternA);
    Answer(MainForm->OpenPictureDialog1, Path("small.jpg"));
    QTest::mouseDClick(MainForm->TexAImg, Qt::LeftButton);
    QCOMPARE(reports.size(), 1);
    // The picture is taken at its own 100 x 50 size, unscaled, and Comb follows that width.
    QCOMPARE(m.TexA->Width(), 100);
    QCOMPARE(m.TexA->Height(), 50);
    QVERIFY(SamePixels(*m.TexA, *ReadBack(Path("small.jpg"))));
    QCOMPARE(m.Comb->Width(), 100);
  }

  // With texture B missing, the panes still come out 256 wide.
  void missingTextureB() {
    QVERIFY(QFile::remove(Path("texture_b.jpg")));
    Open();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(MainForm->Edit1->text(), QString("1:  x"));
    QCOMPARE(MainForm->TexBImg->Bitmap()->Width(), 256);
    QCOMPARE(MainForm->CombImg->Bitmap()->Width(), 256);
  }

  // Both default textures missing: one report naming both, before the
  // window shows; each with its full path and the loader's message.
  void bothDefaultsMissingInOneReport() {
    QVERIFY(QFile::remove(Path("texture_a.jpg")));
    QVERIFY(QFile::remove(Path("texture_b.jpg")));
    Open();
    QCOMPARE(reports.size(), 1);
    const QStringList parts = reports[0].split("\n\n");
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0],
             "Could not load \"" + Path("texture_a.jpg") +
                 "\" into Texture A.\nCannot open file \"texture_a.jpg\". No such file or directory");
    QCOMPARE(parts[1],
             "Could not load \"" + Path("texture_b.jpg") +
                 "\" into Texture B.\nCannot open file \"texture_b.jpg\". No such file or directory");
    QCOMPARE(MainForm->Edit1->text(), QString("1:  x"));
  }

  // Without a report handler of its own the application shows the report in
  // a box titled with the program's name, the text as is.
  void errorBoxText() {
    Open();
    application->OnException = nullptr;
    QFile broken(Path("<b>broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a JPEG stream");
    broken.close();
    BoxReader box;
    // The reader is armed before the drop, because the modal box blocks inside DragAndDrop until
    // the timer closes it.
    box.Arm();
    QVERIFY(DragAndDrop(MainForm->TexBImg, FileDrag({broken.fileName()})));
    QCOMPARE(box.Boxes, 1);
    QCOMPARE(box.Title, QString("Quorvane"));
    QCOMPARE(box.Text,
             "Could not load \"" + broken.fileName() + "\" into Texture B.\nJPEG-Fehler #53");
  }

  // A drop on a source pane is the double-click load of that file: the same
  // pixels everywhere, the same formula box, the same report.
  void dropIsTheDoubleClickLoad_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("file");
    for (const char* pane : {"TexAImg", "TexBImg", "WeightmapImg"}) {
      QTest::addRow("%s, larger picture", pane) << pane << "big.jpg";
      QTest::addRow("%s, smaller picture", pane) << pane << "small.jpg";
      QTest::addRow("%s, broken picture", pane) << pane << "broken.jpg";
    }
  }

  // Two fresh windows are compared. The first loads by double-click, and its state and reports are
  // recorded before it is torn down. The second gets the same file by a drop and must reach the
  // same state without asking the dialog.
  void dropIsTheDoubleClickLoad() {
    QFETCH(QString, pane);
    QFETCH(QString, file);
    WriteJpeg(Path("big.jpg"), 512, 384, PatternB);
    WriteJpeg(Path("small.jpg"), 100, 50, PatternA);
    QFile broken(Path("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The content starts with two bytes but is not a readable JPEG, so the load fails in the
    // decoder rather than at open.
    broken.write("\xFF\xD8 not a JPEG stream");
    broken.close();
    const QString path = Path(qPrintable(file));

    Open();
    Click(MainForm->Button2);
    Answer(MainForm->OpenPictureDialog1, path);
    QTest::mouseDClick(Control(pane), Qt::LeftButton);
    const WindowState byDoubleClick = State(*MainForm);
    const QStringList doubleClickReports = reports;
    application.reset();
    reports.clear();

    Open();
    Click(MainForm->Button2);
    const WindowState before = State(*MainForm);
    bool asked = false;
    MainForm->OpenPictureDialog1.Answer = [&]() -> std::optional<std::string> {
      asked = true;
      return std::nullopt;
    };
    QVERIFY(DragAndDrop(Control(pane), FileDrag({path})));
    QVERIFY(!asked);
    QVERIFY(State(*MainForm) == byDoubleClick);
    // Only the broken file leaves the window as it was before the drop.
    QCOMPARE(State(*MainForm) == before, file == "broken.jpg");
    QCOMPARE(reports, doubleClickReports);
  }

  // Refused drops: on the combined pane, two files at once, a folder, a non-local URL, and plain
  // text.
  void refusedDrops_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("kind");
    QTest::newRow("combined pane") << "CombImg" << "file";
    QTest::newRow("two files") << "TexAImg" << "two files";
    QTest::newRow("folder") << "TexBImg" << "folder";
    QTest::newRow("remote file") << "WeightmapImg" << "remote";
    QTest::newRow("text") << "TexAImg" << "text";
  }

  void refusedDrops() {
    QFETCH(QString, pane);
    QFETCH(QString, kind);
    WriteJpeg(Path("small.jpg"), 100, 50, PatternA);
    Open();
    const WindowState before = State(*MainForm);
    auto* data = new QMimeData;
    if (kind == "file") data->setUrls({QUrl::fromLocalFile(Path("small.jpg"))});
    if (kind == "two files")
      data->setUrls({QUrl::fromLocalFile(Path("small.jpg")), QUrl::fromLocalFile(Path("small.jpg"))});
    if (kind == "folder") data->setUrls({QUrl::fromLocalFile(dir->path())});
    if (kind == "remote") data->setUrls({QUrl("https://example.org/small.jpg")});
    if (kind == "text") data->setText(Path("small.jpg"));
    // A refusal means either the enter or the drop was not accepted. The window must be unchanged
    // and nothing reported.
    QVERIFY(!DragAndDrop(Control(pane), data));
    QVERIFY(State(*MainForm) == before);
    QVERIFY(reports.isEmpty());
  }

  // Each pane's menu offers its double-click action and the full-size view.
  void contextMenus_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::newRow("texture A") << "TexAImg" << "TexAPopup" << "Load Texture..." << "Texture A";
    QTest::newRow("texture B") << "TexBImg" << "TexBPopup" << "Load Texture..." << "Texture B";
    QTest::newRow("weightmap") << "WeightmapImg" << "WeightmapPopup"
                               << "Load Weightmap Texture..." << "Weightmap";
    QTest::newRow("combined") << "CombImg" << "CombPopup" << "Save Texture..."
                              << "Combined Texture";
  }

  // The popup is found by object name once the context menu event has opened it. The test reads
  // its item texts, triggers the first item against both dialogs, and triggers the second item
  // twice for the viewer.
  void contextMenus() {
    QFETCH(QString, pane);
    QFETCH(QString, menu);
    QFETCH(QString, action);
    QFETCH(QString, caption);
    Open();
    ShowActive();
    auto* view = static_cast<TImage32*>(Control(pane));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 40), view->mapToGlobal(QPoint(30, 40)));
    QApplication::sendEvent(view, &event);
    auto* popup = MainForm->findChild<QMenu*>(menu);
    QVERIFY(popup != nullptr);
    QTRY_VERIFY(popup->isVisible());
    QStringList items;
    for (QAction* item : popup->actions()) items << item->text();
    QCOMPARE(items, (QStringList{action, "View at full size..."}));
    popup->close();

    // The first item asks for a file exactly as the double-click does.
    const bool saves = pane == "CombImg";
    QString asked;
    // Both dialogs are answered as cancelled and record who was asked, so the test can tell an
    // open from a save.
    auto answer = [&](const char* Who) {
      return [&asked, Who]() -> std::optional<std::string> {
        asked = Who;
        return std::nullopt;
      };
    };
    MainForm->OpenPictureDialog1.Answer = answer("open");
    MainForm->SavePictureDialog1.Answer = answer("save");
    popup->actions()[0]->trigger();
    QCOMPARE(asked, QString(saves ? "save" : "open"));

    QVERIFY(MainForm->FullSizeViewer(view) == nullptr);
    popup->actions()[1]->trigger();
    TPictureViewer* viewer = MainForm->FullSizeViewer(view);
    QVERIFY(viewer != nullptr);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), caption);
    QCOMPARE(viewer->Source(), view);
    // Triggering the view again must reuse the open viewer rather than make a new one.
    popup->actions()[1]->trigger();  // the same window again, raised
    QCOMPARE(MainForm->FullSizeViewer(view), viewer);
    // Closing the main window closes its viewers.
    Click(MainForm->Button3);
    QVERIFY(!viewer->isVisible());
  }

  // A load shows the busy cursor while it reads and draws, not while the
  // dialog asks, and never leaves it behind, also after a failure.
  void busyCursorWhileLoading() {
    // The dialog answer and the pane bitmap's OnChange both sample the override cursor: none may
    // be set while the dialog asks, but the wait cursor must be set while drawing.
    Open();
    WriteJpeg(Path("big.jpg"), 512, 512, PatternA);
    QFile broken(Path("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a JPEG stream");
    broken.close();
    std::optional<Qt::CursorShape> inDialog;
    QString next = Path("big.jpg");
    MainForm->OpenPictureDialog1.Answer = [&]() -> std::optional<std::string> {
      if (QCursor* c = QApplication::overrideCursor()) inDialog = c->shape();
      return next.toStdString();
    };
    TBitmap32* pane = MainForm->TexBImg->Bitmap();
    // The original handler is kept and called, so the views still repaint. It is put back right
    // after the load.
    const TNotifyEvent viewsChange = pane->OnChange;
    std::optional<Qt::CursorShape> whileDrawing;
    pane->OnChange = [&](TObject* Sender) {
      if (QCursor* c = QApplication::overrideCursor()) whileDrawing = c->shape();
      viewsChange(Sender);
    };
    QTest::mouseDClick(MainForm->TexBImg, Qt::LeftButton);
    pane->OnChange = viewsChange;
    QVERIFY(!inDialog);
    QCOMPARE(whileDrawing, std::optional(Qt::WaitCursor));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    next = Path("broken.jpg");
    QTest::mouseDClick(MainForm->TexBImg, Qt::LeftButton);
    QCOMPARE(reports.size(), 1);
    // After the failed load, the one report is made and the override cursor is gone again.
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // However small the user drags it, the window keeps every control whole.
  void minimumSizeKeepsTheLayout() {
    // The window is resized far below its minimum. The size it settles at is 569 x 635, and every
    // visible direct child must fit inside it.
    Open();
    ShowActive();
    MainForm->resize(200, 150);
    QTRY_COMPARE(MainForm->size(), QSize(569, 635));
    for (QWidget* control : MainForm->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (control->isVisible())
        QVERIFY2(MainForm->rect().contains(control->geometry()), qPrintable(control->objectName()));
    QVERIFY(!MainForm->windowIcon().pixmap(32, 32).isNull());
  }

  // A write that fails half-way (the file size limit stands in for a full
  // disk) leaves the old file as it was and no temporary file beside it, and
  // the report gives the system's reason.
  void failedSaveKeepsTheOldFile() {
    // The existing file gets mode 0640 and known content, and the folder listing is recorded to
    // detect any leftover temporary file.
    Open();
    const QString target = Path("kept.bmp");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the user's old file");
    old.close();
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QStringList filesBefore = QDir(dir->path()).entryList(QDir::Files);

    Answer(MainForm->SavePictureDialog1, target);
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    // 64 KiB is below the 54 + 262144 bytes the bitmap needs, so the write fails part-way. The
    // hard limit is kept so the old limit can be restored.
    const rlimit small{64 * 1024, limit.rlim_max};
    // The default action of SIGXFSZ ends the process. Ignoring it makes the over-limit write fail
    // with an error instead, which the report words as "File too large".
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QTest::mouseDClick(MainForm->CombImg, Qt::LeftButton);
    // The limit and the signal handler are restored straight after the save, before any check can
    // fail and leave them set.
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0], "Could not save the combined texture to \"" + target +
                             "\".\nStream write error: File too large");
    QCOMPARE(Bytes(target), QByteArray("the user's old file"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), filesBefore);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Once there is room again the same save replaces the file whole, which
    // keeps its mode (0640).
    QTest::mouseDClick(MainForm->CombImg, Qt::LeftButton);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(Bytes(target).size(), 54 + 256 * 256 * 4);
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), filesBefore);
  }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
