/*
 * Tests the form layer on Qt. It covers how RunGuarded and guarded handlers pass exceptions to
 * TApplication's OnException or to a message box, and how keys and Enter reach controls and the
 * default button. It also covers colour conversion, filter strings, and the picture dialogs with
 * their previews and starting folders. init builds a fresh TApplication before each test and
 * collects its reports in reports; cleanup drops the application, so each test starts with no
 * reports. Dialogs are built with CreateDialog and inspected rather than shown.
 */
#include "base/exceptions.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/picture_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// A filter of description|patterns pairs, with patterns split by semicolons. The first entry lists
// six patterns while its description names four, so the tests can tell descriptions from patterns.
const char* const kOpenFilter =
    "Alle (*.tga;*.jpg;*.jpeg;*.bmp)|*.tga;*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|Targa (*.tga)|*.tga|"
    "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";

// Finds the dialog's file type combo box by object name. When it is missing the list holds "no
// combo", so a comparison fails with a readable value instead of following a null pointer.
QStringList ComboItems(QFileDialog& Dialog) {
  auto* combo = Dialog.findChild<QComboBox*>("fileTypeCombo");
  if (combo == nullptr) return {"no combo"};
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

}  // namespace

class FormFrameworkTest : public QObject {
  Q_OBJECT

  int argc = 0;
  // Rebuilt by init for each test and destroyed by cleanup.
  std::unique_ptr<TApplication> application;
  QStringList reports;
  QTemporaryDir dir;

  // Writes a one-colour picture of the given size into the temporary folder through the program's
  // own writer, and returns the path.
  QString WritePicture(const char* Name, int32_t Width, int32_t Height, TColor32 Color) {
    TBitmap32 picture;
    picture.SetDimensions(Width, Height);
    picture.FillAll(Color);
    const QString path = dir.filePath(Name);
    picture.WritePictureFile(path.toStdString());
    return path;
  }

private slots:
  // As the program does at start.
  void initTestCase() { InstallPictureLayer(); }
  void init() {
    application = std::make_unique<TApplication>(argc, nullptr);
    reports.clear();
    // Collects reports instead of showing message boxes, so tests can compare them and are never
    // blocked.
    application->OnException = [this](const std::string& m) {
      reports << QString::fromStdString(m);
    };
  }
  void cleanup() { application.reset(); }

  void reportsEveryKindOfException() {
    RunGuarded([] { throw Exception("Destination is nil"); });
    RunGuarded([] { throw std::runtime_error("plain error"); });
    RunGuarded([] { throw 42; });
    // A call that throws nothing reports nothing, so four calls give three reports: an Exception
    // by its message, a standard exception by what(), and anything else as "Unknown error".
    RunGuarded([] {});
    QCOMPARE(reports, (QStringList{"Destination is nil", "plain error", "Unknown error"}));
  }

  // Without a handler of its own the report is one message box with the
  // message; the program goes on once it is dismissed.
  void reportShowsAMessageBox() {
    // With no handler, the report takes the message box path.
    application->OnException = nullptr;
    QString shown;
    // A zero-delay timer fires only when an event loop runs, here the box's own modal loop, so it
    // can read the box and accept it. If no modal box appears, shown stays empty and the
    // comparison fails.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    RunGuarded([] { throw Exception("JPEG-Fehler #42"); });
    QCOMPARE(shown, QString("JPEG-Fehler #42"));
  }

  // A throwing click handler is reported and the button keeps working.
  void buttonHandlersRunGuarded() {
    TForm form;
    // Parented to the form, which owns and deletes it.
    auto* button = new TButton(&form);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
      if (++clicks == 1) throw Exception("first click fails");
    };
    // The first click throws, and the second must still reach the handler: two clicks, one report.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(reports, QStringList{"first click fails"});
  }

  void formCreateRunsAfterConstructionGuarded() {
    struct TTestForm : TForm {
      TTestForm() {
        // The handler is set in the constructor. CreateForm reports its exception instead of
        // letting it out, yet still fills in form and makes it the main form.
        OnCreate = [](TObject*) { throw Exception("start-up failed"); };
      }
    };
    TTestForm* form = nullptr;
    application->CreateForm(form);
    QVERIFY(form != nullptr);
    QCOMPARE(application->MainForm(), static_cast<TForm*>(form));
    QCOMPARE(reports, QStringList{"start-up failed"});
  }

  void keyPressCharacters_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("escape") << int(Qt::Key_Escape) << 27;
    QTest::newRow("return") << int(Qt::Key_Return) << 13;
    // Without Shift the letter key gives lower-case 'a'; Escape and Return give the control
    // characters 27 and 13.
    QTest::newRow("letter") << int(Qt::Key_A) << int('a');
  }

  void keyPressCharacters() {
    QFETCH(int, key);
    QFETCH(int, expected);
    TForm form;
    auto* edit = new TEdit(&form);
    int seen = -1;
    edit->OnKeyPress = [&](TObject*, char& Key) { seen = Key; };
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(seen, expected);
  }

  // Enter goes to a focused button itself, and from any control that does
  // not take it to the form's default button.
  void enterAndTheDefaultButton() {
    TForm form;
    auto* other = new TButton(&form);
    auto* byDefault = new TButton(&form);
    auto* edit = new TEdit(&form);
    form.SetDefaultButton(byDefault);
    QString clicked;
    other->OnClick = [&](TObject*) { clicked += "o"; };
    byDefault->OnClick = [&](TObject*) { clicked += "d"; };
    // Trace: Return in the edit clicks the default button ("d"). Return on the other button clicks
    // that button ("do"). Keypad Enter on the default button clicks it ("dod").
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(clicked, QString("d"));
    QTest::keyClick(other, Qt::Key_Return);
    QCOMPARE(clicked, QString("do"));
    QTest::keyClick(byDefault, Qt::Key_Enter);
    QCOMPARE(clicked, QString("dod"));
  }

  void colours() {
    // ToQColor reads the value as 0x00BBGGRR, so 0x0080FF is red FF, green 80, blue 00.
    QCOMPARE(ToQColor(0x0080FF), QColor(255, 128, 0));
    QCOMPARE(ToQColor(clBtnFace), QColor(212, 208, 200));
  }

  void parseFilter() {
    const std::vector<TFilterEntry> entries = ParseFilter(kOpenFilter);
    // Ten fields make five entries; the patterns come from the second field of each pair.
    QCOMPARE(entries.size(), size_t(5));
    QCOMPARE(entries[0].Description, std::string("Alle (*.tga;*.jpg;*.jpeg;*.bmp)"));
    QCOMPARE(entries[0].Patterns.size(), size_t(6));
    QCOMPARE(entries[0].Patterns[5], std::string("*.wmf"));
    QCOMPARE(entries[4].Description, std::string("Bitmaps (*.bmp)"));
    // An empty filter gives no entries, and a description without a pattern field is dropped.
    QVERIFY(ParseFilter("").empty());
    QCOMPARE(ParseFilter("Lone description").size(), size_t(0));
  }

  void dialogShowsDescriptionsUnchanged_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions");
    QTest::newRow("open") << false << QString(kOpenFilter)
                          << QStringList{"Alle (*.tga;*.jpg;*.jpeg;*.bmp)", "Targa (*.tga)",
                                         "JPEG-Grafikdatei (*.jpg)", "JPEG-Grafikdatei (*.jpeg)",
                                         "Bitmaps (*.bmp)"};
    QTest::newRow("save")
        << true
        << QString(
               "Alle (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|Bitmaps (*.bmp)|*.bmp|"
               "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg")
        << QStringList{"Alle (*.jpg;*.jpeg;*.bmp)", "Bitmaps (*.bmp)", "JPEG-Grafikdatei (*.jpg)",
                       "JPEG-Grafikdatei (*.jpeg)"};
  }

  void dialogShowsDescriptionsUnchanged() {
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    TOpenPictureDialog open;
    TSavePictureDialog saveDialog;
    // Picks one of the two dialogs through their common base, so the same checks run on both
    // kinds.
    TPictureDialog& picked = save ? static_cast<TPictureDialog&>(saveDialog) : open;
    picked.Filter = filter.toStdString();
    const auto dialog = picked.CreateDialog();
    QCOMPARE(ComboItems(*dialog), descriptions);
    // The first entry starts selected, and the accept mode follows the dialog kind.
    QCOMPARE(dialog->findChild<QComboBox*>("fileTypeCombo")->currentIndex(), 0);
    QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  }

  void dialogPatternsFilterFiles() {
    TOpenPictureDialog open;
    open.Filter = kOpenFilter;
    const auto dialog = open.CreateDialog();
    // Qt's name filter is the unchanged description followed by the patterns in parentheses,
    // separated by spaces. These include .emf and .wmf from the pattern field.
    QCOMPARE(dialog->nameFilters().front(),
             QString("Alle (*.tga;*.jpg;*.jpeg;*.bmp) (*.tga *.jpg *.jpeg *.bmp *.emf *.wmf)"));
  }

  void previewUsesTheProgramsLoader() {
    const QString small = WritePicture("small.bmp", 64, 32, 0xFF336699);
    const QImage shown = PicturePreview(small.toStdString(), QSize(160, 160));
    // A picture smaller than the box keeps its own size. The 640 x 320 picture shrinks to 160 x
    // 80, keeping its 2:1 shape.
    QCOMPARE(shown.size(), QSize(64, 32));
    QCOMPARE(QRgb(shown.pixel(10, 10)) & 0xFFFFFF, QRgb(0x336699));
    const QString wide = WritePicture("wide.bmp", 640, 320, 0xFF000000);
    QCOMPARE(PicturePreview(wide.toStdString(), QSize(160, 160)).size(), QSize(160, 80));
    QFile broken(dir.filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    broken.close();
    // An unreadable file gives a null image, not an exception.
    QVERIFY(PicturePreview(broken.fileName().toStdString(), QSize(160, 160)).isNull());

    TOpenPictureDialog open;
    open.Filter = kOpenFilter;
    const auto dialog = open.CreateDialog();
    auto* preview = dialog->findChild<QLabel*>("PicturePreview");
    QVERIFY(preview != nullptr);
    // Emitting currentChanged by hand does what moving to a file in the dialog would. The label
    // named PicturePreview shows the preview, and an unreadable file leaves it empty.
    emit dialog->currentChanged(small);
    QCOMPARE(preview->pixmap().size(), QSize(64, 32));
    emit dialog->currentChanged(broken.fileName());
    QVERIFY(preview->pixmap().isNull());
  }

  // A JPEG's preview comes from a reduced decode (1/8 here), fitted into
  // the box: exactly at 1280 x 640, scaled down from 250 x 125 at 2000 x 1000.
  void previewOfAJpegIsDecodedReducedAndFitted() {
    for (const QSize size : {QSize(1280, 640), QSize(2000, 1000)}) {
      QImage photo(size, QImage::Format_RGB32);
      photo.fill(QColor(40, 120, 200));
      const QString path = dir.filePath("photo.jpg");
      // Both sizes write the same path, so each round reads the file it has just saved.
      QVERIFY(photo.save(path, "JPEG", 90));
      const QImage shown = PicturePreview(path.toStdString(), QSize(160, 160));
      QCOMPARE(shown.size(), QSize(160, 80));
      const QRgb centre = shown.pixel(80, 40);
      // JPEG loses a little, so each channel may be off by up to three levels.
      QVERIFY(qAbs(qRed(centre) - 40) <= 3 && qAbs(qGreen(centre) - 120) <= 3 && qAbs(qBlue(centre) - 200) <= 3);
    }
  }

  void answerSeamReplacesTheUser() {
    TOpenPictureDialog open;
    // Answer stands in for the user: a name makes Execute return true and sets FileName.
    open.Answer = [] { return std::optional<std::string>("chosen.jpg"); };
    QVERIFY(open.Execute());
    QCOMPARE(open.FileName, std::string("chosen.jpg"));
    // An empty answer acts as cancel: Execute returns false and FileName keeps its earlier value.
    open.Answer = [] { return std::optional<std::string>(); };
    QVERIFY(!open.Execute());
    QCOMPARE(open.FileName, std::string("chosen.jpg"));
  }

  // A save dialog opens where the file can be written: the folder it would
  // open in, else the user's Pictures folder, else home. An open dialog
  // goes where it is told.
  void saveDialogOpensWhereItCanWrite_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<QString>("expected");
    // work exists, gone does not, and work/file.txt is a file, so no folder can exist under it.
    QTest::newRow("folder of the last save") << "work/out.bmp" << true << "work";
    // With no FileName the dialog opens in the current folder, which the test sets to work.
    QTest::newRow("current folder") << "" << true << "work";
    QTest::newRow("folder gone, to Pictures") << "gone/out.bmp" << true << "home/Pictures";
    QTest::newRow("folder gone, no Pictures") << "gone/out.bmp" << false << "home";
    QTest::newRow("not a folder") << "work/file.txt/out.bmp" << true << "home/Pictures";
  }

  void saveDialogOpensWhereItCanWrite() {
    QFETCH(QString, fileName);
    QFETCH(bool, withPictures);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QDir base(root.path());
    QVERIFY(base.mkpath("work") && base.mkpath("home/.config"));
    if (withPictures) QVERIFY(base.mkpath("home/Pictures"));
    QFile file(base.filePath("work/file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // HOME and XDG_CONFIG_HOME point into the temporary tree, so the user's home and Pictures
    // folders resolve there. The old values and the current folder are kept so they can be
    // restored.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString current = QDir::currentPath();
    qputenv("HOME", base.filePath("home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", base.filePath("home/.config").toLocal8Bit());
    QDir::setCurrent(base.filePath("work"));

    TSavePictureDialog save;
    if (!fileName.isEmpty()) save.FileName = base.filePath(fileName).toStdString();
    const QString opened = save.CreateDialog()->directory().absolutePath();
    TOpenPictureDialog open;
    open.InitialDir = base.filePath("work").toStdString();
    const QString openOpened = open.CreateDialog()->directory().absolutePath();

    // Everything is restored before any QCOMPARE. A failing QCOMPARE returns from the test and
    // would otherwise leave the environment changed for later tests.
    qputenv("HOME", home);
    // qgetenv gives a null array for an unset variable, so the variable is unset again rather than
    // set to empty.
    if (config.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config);
    QDir::setCurrent(current);
    QCOMPARE(opened, base.filePath(expected));
    // The open dialog opens in InitialDir, whatever the save rules would choose.
    QCOMPARE(openOpened, base.filePath("work"));
  }
};

QTEST_MAIN(FormFrameworkTest)
#include "form_framework_test.moc"
