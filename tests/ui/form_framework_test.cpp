#include "base/exceptions.h"
#include "pictures/picture_layer.h"
#include "raster/bitmap/bitmap32.h"
#include "support/gate.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/picture_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

const char* const kOpenFilter =
    "Alle (*.tga;*.jpg;*.jpeg;*.bmp)|*.tga;*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|Targa (*.tga)|*.tga|"
    "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";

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
  std::unique_ptr<TApplication> application;
  QStringList reports;
  QTemporaryDir dir;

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
    application->OnException = [this](const std::string& m) {
      reports << QString::fromStdString(m);
    };
  }
  void cleanup() { application.reset(); }

  void reportsEveryKindOfException() {
    RunGuarded([] { throw Exception("Destination is nil"); });
    RunGuarded([] { throw std::runtime_error("plain error"); });
    RunGuarded([] { throw 42; });
    RunGuarded([] {});
    QCOMPARE(reports, (QStringList{"Destination is nil", "plain error", "Unknown error"}));
  }

  // Without a handler of its own the report is one message box with the
  // message; the program goes on once it is dismissed.
  void reportShowsAMessageBox() {
    application->OnException = nullptr;
    QString shown;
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
    auto* button = new TButton(&form);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
      if (++clicks == 1) throw Exception("first click fails");
    };
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(reports, QStringList{"first click fails"});
  }

  void formCreateRunsAfterConstructionGuarded() {
    struct TTestForm : TForm {
      TTestForm() {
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
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(clicked, QString("d"));
    QTest::keyClick(other, Qt::Key_Return);
    QCOMPARE(clicked, QString("do"));
    QTest::keyClick(byDefault, Qt::Key_Enter);
    QCOMPARE(clicked, QString("dod"));
  }

  void colours() {
    QCOMPARE(ToQColor(0x0080FF), QColor(255, 128, 0));
    QCOMPARE(ToQColor(clBtnFace), QColor(212, 208, 200));
  }

  void parseFilter() {
    const std::vector<TFilterEntry> entries = ParseFilter(kOpenFilter);
    QCOMPARE(entries.size(), size_t(5));
    QCOMPARE(entries[0].Description, std::string("Alle (*.tga;*.jpg;*.jpeg;*.bmp)"));
    QCOMPARE(entries[0].Patterns.size(), size_t(6));
    QCOMPARE(entries[0].Patterns[5], std::string("*.wmf"));
    QCOMPARE(entries[4].Description, std::string("Bitmaps (*.bmp)"));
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
    TPictureDialog& picked = save ? static_cast<TPictureDialog&>(saveDialog) : open;
    picked.Filter = filter.toStdString();
    const auto dialog = picked.CreateDialog();
    QCOMPARE(ComboItems(*dialog), descriptions);
    QCOMPARE(dialog->findChild<QComboBox*>("fileTypeCombo")->currentIndex(), 0);
    QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  }

  void dialogPatternsFilterFiles() {
    TOpenPictureDialog open;
    open.Filter = kOpenFilter;
    const auto dialog = open.CreateDialog();
    QCOMPARE(dialog->nameFilters().front(),
             QString("Alle (*.tga;*.jpg;*.jpeg;*.bmp) (*.tga *.jpg *.jpeg *.bmp *.emf *.wmf)"));
  }

  void previewUsesTheProgramsLoader() {
    const QString small = WritePicture("small.bmp", 64, 32, 0xFF336699);
    const QImage shown = PicturePreview(small.toStdString(), QSize(160, 160));
    QCOMPARE(shown.size(), QSize(64, 32));
    QCOMPARE(QRgb(shown.pixel(10, 10)) & 0xFFFFFF, QRgb(0x336699));
    const QString wide = WritePicture("wide.bmp", 640, 320, 0xFF000000);
    QCOMPARE(PicturePreview(wide.toStdString(), QSize(160, 160)).size(), QSize(160, 80));
    QFile broken(dir.filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    broken.close();
    QVERIFY(PicturePreview(broken.fileName().toStdString(), QSize(160, 160)).isNull());

    TOpenPictureDialog open;
    open.Filter = kOpenFilter;
    const auto dialog = open.CreateDialog();
    auto* preview = dialog->findChild<QLabel*>("PicturePreview");
    QVERIFY(preview != nullptr);
    emit dialog->currentChanged(small);
    QTRY_COMPARE(preview->pixmap().size(), QSize(64, 32));
    emit dialog->currentChanged(broken.fileName());
    QVERIFY(preview->pixmap().isNull());
  }

  // The preview is read on a worker thread: while a slow one is read, the
  // dialog goes on with its events (its timers fire, typing reaches the
  // file name box), and the preview shows once it has been read.
  void dialogAnswersWhileAPreviewIsRead() {
    const QString slow = WritePicture("slow.bmp", 64, 32, 0xFF336699);
    Gate gate;
    std::atomic<bool> returned = false;
    TOpenPictureDialog open;
    open.Filter = kOpenFilter;
    open.PreviewReader = [&](const std::string& FileName, QSize Box) {
      gate.Wait();
      const QImage picture = PicturePreview(FileName, Box);
      returned = true;
      return picture;
    };
    const auto dialog = open.CreateDialog();
    dialog->show();
    auto* preview = dialog->findChild<QLabel*>("PicturePreview");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    emit dialog->currentChanged(slow);
    QTRY_VERIFY(gate.Reached());
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    name->clear();
    QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z"));
    QTRY_VERIFY(ticks >= 3);
    QTRY_COMPARE(name->text(), QString("z"));
    QVERIFY(!returned);
    QVERIFY(preview->pixmap().isNull());
    gate.Open();
    QTRY_COMPARE(preview->pixmap().size(), QSize(64, 32));
  }

  // A preview belongs to the selection it was read for. One still being
  // read when the selection moves on is dropped, and so is one read but not
  // yet shown; a selection passed over while another was read is not read
  // at all. The newest selection's preview is what shows.
  void stalePreviewsAreDropped() {
    const QString first = WritePicture("first.bmp", 64, 32, 0xFF112233);
    const QString passed = WritePicture("passed.bmp", 50, 25, 0xFF445566);
    const QString last = WritePicture("last.bmp", 30, 10, 0xFF778899);
    std::map<std::string, Gate> gates;
    Gate& firstGate = gates[first.toStdString()];
    Gate& lastGate = gates[last.toStdString()];
    std::mutex readMutex;
    QStringList read;
    TOpenPictureDialog open;
    open.PreviewReader = [&](const std::string& FileName, QSize Box) {
      {
        const std::lock_guard lock(readMutex);
        read << QFileInfo(QString::fromStdString(FileName)).fileName();
      }
      if (const auto gate = gates.find(FileName); gate != gates.end()) gate->second.Wait();
      return PicturePreview(FileName, Box);
    };
    const auto dialog = open.CreateDialog();
    auto* preview = dialog->findChild<QLabel*>("PicturePreview");

    // Moved on while it is read.
    emit dialog->currentChanged(first);
    QTRY_VERIFY(firstGate.Reached());
    emit dialog->currentChanged(passed);
    emit dialog->currentChanged(last);
    firstGate.Open();
    QTRY_VERIFY(lastGate.Reached());
    QCoreApplication::processEvents();
    QVERIFY(preview->pixmap().isNull());
    lastGate.Open();
    QTRY_COMPARE(preview->pixmap().size(), QSize(30, 10));
    {
      const std::lock_guard lock(readMutex);
      QCOMPARE(read, (QStringList{"first.bmp", "last.bmp"}));
    }

    // Moved on after it was read, before this thread took it: whichever
    // check catches it, it never shows.
    emit dialog->currentChanged(passed);
    QThread::msleep(300);
    emit dialog->currentChanged(QString());
    QTest::qWait(50);
    QVERIFY(preview->pixmap().isNull());
  }

  // A dialog that goes while its preview is read takes nothing with it:
  // the read ends on its own, and the next dialog previews as before.
  void dialogGoneWhileItsPreviewIsRead() {
    const QString path = WritePicture("gone.bmp", 64, 32, 0xFF336699);
    Gate gate;
    std::atomic<bool> returned = false;
    TOpenPictureDialog open;
    open.PreviewReader = [&](const std::string& FileName, QSize Box) {
      gate.Wait();
      const QImage picture = PicturePreview(FileName, Box);
      returned = true;
      return picture;
    };
    {
      const auto dialog = open.CreateDialog();
      emit dialog->currentChanged(path);
      QTRY_VERIFY(gate.Reached());
    }
    gate.Open();
    QTRY_VERIFY(returned);
    QTest::qWait(20);
    const auto next = open.CreateDialog();
    emit next->currentChanged(path);
    QTRY_COMPARE(next->findChild<QLabel*>("PicturePreview")->pixmap().size(), QSize(64, 32));
  }

  // A JPEG's preview comes from a reduced decode (1/8 here), fitted into
  // the box: exactly at 1280 x 640, scaled down from 250 x 125 at 2000 x 1000.
  void previewOfAJpegIsDecodedReducedAndFitted() {
    for (const QSize size : {QSize(1280, 640), QSize(2000, 1000)}) {
      QImage photo(size, QImage::Format_RGB32);
      photo.fill(QColor(40, 120, 200));
      const QString path = dir.filePath("photo.jpg");
      QVERIFY(photo.save(path, "JPEG", 90));
      const QImage shown = PicturePreview(path.toStdString(), QSize(160, 160));
      QCOMPARE(shown.size(), QSize(160, 80));
      const QRgb centre = shown.pixel(80, 40);
      QVERIFY(qAbs(qRed(centre) - 40) <= 3 && qAbs(qGreen(centre) - 120) <= 3 && qAbs(qBlue(centre) - 200) <= 3);
    }
  }

  void answerSeamReplacesTheUser() {
    TOpenPictureDialog open;
    open.Answer = [] { return std::optional<std::string>("chosen.jpg"); };
    QVERIFY(open.Execute());
    QCOMPARE(open.FileName, std::string("chosen.jpg"));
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
    QTest::newRow("folder of the last save") << "work/out.bmp" << true << "work";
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

    qputenv("HOME", home);
    if (config.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config);
    QDir::setCurrent(current);
    QCOMPARE(opened, base.filePath(expected));
    QCOMPARE(openOpened, base.filePath("work"));
  }

  // Where the dialogs of a program first open: the folder it started in,
  // unless that is one of the program's own folders (its installed
  // samples, also reached through a link) or cannot be written; then the
  // user's Pictures folder, else home.
  void dialogStartFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a folder of the user's") << "work" << true << "work";
    QTest::newRow("samples") << "share/samples" << true << "home/Pictures";
    QTest::newRow("samples, no Pictures") << "share/samples" << false << "home";
    QTest::newRow("samples through a link") << "samples link" << true << "home/Pictures";
    QTest::newRow("a folder inside the samples") << "share/samples/inner" << true
                                                 << "share/samples/inner";
    QTest::newRow("gone") << "gone" << true << "home/Pictures";
  }

  void dialogStartFolder() {
    QFETCH(QString, folder);
    QFETCH(bool, withPictures);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QDir base(root.path());
    for (const char* made : {"work", "share/samples/inner", "home/.config"}) QVERIFY(base.mkpath(made));
    if (withPictures) QVERIFY(base.mkpath("home/Pictures"));
    QVERIFY(QFile::link(base.filePath("share/samples"), base.filePath("samples link")));
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", base.filePath("home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", base.filePath("home/.config").toLocal8Bit());
    const std::string chosen = DialogStartFolder(
        base.filePath(folder).toStdString(),
        {base.filePath("nowhere").toStdString(), base.filePath("share/samples").toStdString()});
    qputenv("HOME", home);
    if (config.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(QString::fromStdString(chosen), base.filePath(expected));
  }

  void defaultExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/work/mix" << "bmp" << "/work/mix.bmp";
    QTest::newRow("relative") << "mix" << "bmp" << "mix.bmp";
    QTest::newRow("an extension") << "/work/mix.png" << "bmp" << "/work/mix.png";
    QTest::newRow("two extensions") << "/work/mix.tar.gz" << "bmp" << "/work/mix.tar.gz";
    QTest::newRow("a dot in the folder") << "/work.d/mix" << "bmp" << "/work.d/mix.bmp";
    QTest::newRow("a dot at the end") << "/work/mix." << "bmp" << "/work/mix.";
    QTest::newRow("a hidden name") << "/work/.mix" << "bmp" << "/work/.mix";
    QTest::newRow("none to give") << "/work/mix" << "" << "/work/mix";
  }

  void defaultExtension() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(WithDefaultExt(name.toStdString(), extension.toStdString())),
             expected);
  }

  // In the real save dialog a name typed without an extension gets the
  // default one; a file of the completed name is replaced only after the
  // dialog asked, naming it.
  void saveDialogCompletesTypedName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("question");
    QTest::newRow("no extension") << "mix" << "mix.bmp" << QString();
    QTest::newRow("an extension") << "mix.jpg" << "mix.jpg" << QString();
    QTest::newRow("completed name exists") << "old" << "old.bmp" << "old.bmp already exists.";
  }

  void saveDialogCompletesTypedName() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QString, question);
    QTemporaryDir folder;
    QFile old(QDir(folder.path()).filePath("old.bmp"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    TSavePictureDialog save;
    save.Filter = "Bitmaps (*.bmp)|*.bmp";
    save.DefaultExt = "bmp";
    save.InitialDir = folder.path().toStdString();
    // The user types the name and presses Enter, then answers "Yes" to a
    // question.
    QString asked;
    bool entered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && !entered) {
        entered = true;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText(typed);
        // Later, not inside this timer, which must go on to see the question.
        QMetaObject::invokeMethod(
            name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
      }
    });
    poll.start(10);
    QVERIFY(save.Execute());
    poll.stop();
    QCOMPARE(QString::fromStdString(save.FileName), QDir(folder.path()).filePath(expected));
    QCOMPARE(asked.isEmpty(), question.isEmpty());
    QVERIFY2(question.isEmpty() || asked.startsWith(question), qPrintable(asked));
  }

  // Whether a window can be opened is told before Qt is asked only where
  // it surely cannot: no display named for the default platform or X11.
  void missingDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");
    const QString none = "no display (DISPLAY is not set)";
    QTest::newRow("nothing") << QStringList{} << QStringList{} << none;
    QTest::newRow("X11 display") << QStringList{} << QStringList{"DISPLAY=:0"} << "";
    QTest::newRow("empty DISPLAY") << QStringList{} << QStringList{"DISPLAY="} << none;
    QTest::newRow("Wayland display") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"}
                                     << "";
    QTest::newRow("Wayland session") << QStringList{} << QStringList{"XDG_SESSION_TYPE=wayland"}
                                     << "";
    QTest::newRow("X11 session") << QStringList{} << QStringList{"XDG_SESSION_TYPE=x11"} << none;
    QTest::newRow("xcb without display") << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb"}
                                         << none;
    QTest::newRow("xcb, Wayland display")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << none;
    QTest::newRow("offscreen") << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << "";
    QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << QStringList{}
                                         << "";
    QTest::newRow("--platform xcb") << QStringList{"--platform", "xcb"}
                                    << QStringList{"QT_QPA_PLATFORM=offscreen"} << none;
    QTest::newRow("-display") << QStringList{"-display", ":3"} << QStringList{} << "";
    QTest::newRow("xcb, -display")
        << QStringList{"-display", ":3"} << QStringList{"QT_QPA_PLATFORM=xcb"} << "";
    QTest::newRow("-platform without a value") << QStringList{"-platform"} << QStringList{} << none;
  }

  void missingDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    std::vector<QByteArray> words{"quorvane"};
    for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> values;
    for (const QString& e : environment)
      values[e.section('=', 0, 0).toStdString()] = e.section('=', 1).toStdString();
    const auto lookup = [&](const char* Name) -> const char* {
      const auto found = values.find(Name);
      return found == values.end() ? nullptr : found->second.c_str();
    };
    QCOMPARE(QString::fromStdString(MissingDisplay(int(words.size()), argv.data(), lookup)),
             expected);
  }
};

QTEST_MAIN(FormFrameworkTest)
#include "form_framework_test.moc"
