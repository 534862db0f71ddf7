// The real window, offscreen, driven through a long run of random actions:
// formula steps, loads of good and bad pictures of several sizes into each
// source pane through the open dialog, cancelled dialogs, file drops, saves
// (some where nothing can be written) and full-size views. After every
// action the window must hold together: texture B has the weightmap's size
// and its alpha bytes are the weightmap's blue bytes, the combined texture
// has A's size and is exactly A and B combined anew, the formula box names
// the current formula, a good file loads without a report and a bad one
// gives exactly one, and a save leaves a whole file and no temporary. At the
// end the resident memory may have grown by less than a limit since the
// warm-up (the first 1,000 actions).
//
//   window_soak [--actions N] [--seed S] [--rss-limit-mb M]
//
// Exit status 0 when every check held; else the first failure is printed
// with its action number and the seed that replays the run.

#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/main_form.h"
#include "pictures/picture_layer.h"
#include "ui/application.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWarmUp = 1000;

// Carries the message of a failed check. Step's failures are caught in main, which adds the action
// number and the action text before printing it with the seed.
struct SoakFailure {
  std::string What;
};

// Throws instead of returning, so a failing check anywhere in Step, CheckWindow or CheckSaved ends
// the run at the first failure.
void Check(bool Condition, const std::string& What) {
  if (!Condition) throw SoakFailure{What};
}

// Reads the second field of /proc/self/statm, the resident size in pages, and converts it to
// megabytes with the page size. It gives 0 when the file cannot be opened or parsed. For example,
// 25,600 pages of 4,096 bytes gives 100 MB.
double ResidentMegabytes() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    long size = 0;
    if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return double(pages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A picture file the run loads, and whether it must load without a report.
struct SoakPicture {
  QString Path;
  bool Good;
};

// Gives a fixed colour for each pixel, varied by Seed so the fixtures differ, and the modulo keeps
// each channel in 0..255. For example, x=3, y=2, Seed=1 gives red 22, green 11 and blue 1.
QRgb Pattern(int x, int y, int Seed) {
  return qRgb((x * 7 + Seed) % 256, (y * 3 + Seed * 5) % 256, (x ^ y) % 256);
}

void WritePicture(const QString& Path, int Width, int Height, int Seed, const char* Format,
                  QImage::Format PixelFormat = QImage::Format_RGB32) {
  QImage image(Width, Height, PixelFormat);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      QRgb pixel = Pattern(x, y, Seed);
      // Only for ARGB32 fixtures, the top byte is replaced by x % 256, so alpha changes across the
      // width; column 300 gets 44.
      if (PixelFormat == QImage::Format_ARGB32) pixel = (pixel & 0xFFFFFFu) | uint32_t(x % 256) << 24;
      image.setPixel(x, y, pixel);
    }
  if (!image.save(Path, Format)) throw SoakFailure{"cannot write the fixture " + Path.toStdString()};
}

void WriteBytes(const QString& Path, const QByteArray& Bytes) {
  QFile file(Path);
  // A failed open and a short write both count as failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
    throw SoakFailure{"cannot write the fixture " + Path.toStdString()};
}

// Writes every fixture into Folder and returns the list Step picks from. The Good flag says
// whether a load must give no report or exactly one.
std::vector<SoakPicture> WritePictures(const QDir& Folder) {
  const auto path = [&](const char* Name) { return Folder.filePath(Name); };
  WritePicture(path("tiny.jpg"), 1, 1, 1, "JPEG");
  WritePicture(path("small.jpg"), 100, 50, 2, "JPEG");
  WritePicture(path("same.jpg"), 256, 256, 3, "JPEG");
  WritePicture(path("large.jpg"), 1024, 768, 4, "JPEG");
  WritePicture(path("tall.bmp"), 37, 300, 5, "BMP");
  WritePicture(path("alpha.bmp"), 300, 200, 6, "BMP", QImage::Format_ARGB32);
  WriteBytes(path("empty.jpg"), {});
  WriteBytes(path("broken.jpg"), "\xFF\xD8\xFF\xE0 not a JPEG stream");
  QFile large(path("large.jpg"));
  large.open(QIODevice::ReadOnly);
  // truncated.jpg is the first half of the bytes of large.jpg, so it must be written after
  // large.jpg.
  WriteBytes(path("truncated.jpg"), large.read(large.size() / 2));
  QFile bmp(path("tall.bmp"));
  bmp.open(QIODevice::ReadOnly);
  // truncated.bmp keeps only the first 40 bytes of tall.bmp.
  WriteBytes(path("truncated.bmp"), bmp.read(40));
  WriteBytes(path("picture.tga"), QByteArray(18, '\0'));
  // missing.jpg is never written, so loading or dropping it must give one report.
  return {
      {path("tiny.jpg"), true},       {path("small.jpg"), true},
      {path("same.jpg"), true},       {path("large.jpg"), true},
      {path("tall.bmp"), true},       {path("alpha.bmp"), true},
      {path("empty.jpg"), true},      {path("truncated.jpg"), true},
      {path("broken.jpg"), false},    {path("truncated.bmp"), false},
      {path("picture.tga"), false},   {path("missing.jpg"), false},
  };
}

std::unique_ptr<TBitmap32> Copy(const TBitmap32& Source) {
  auto copy = std::make_unique<TBitmap32>();
  // The const_cast is needed because Assign takes a non-const pointer.
  copy->Assign(const_cast<TBitmap32*>(&Source));
  return copy;
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B) {
  // The sizes are compared first, and the && keeps memcmp from running on bitmaps of different
  // sizes. It then compares width × height × 4 bytes, four per pixel.
  return A.Width() == B.Width() && A.Height() == B.Height() &&
         std::memcmp(A.PixelData(), B.PixelData(), size_t(A.Width()) * A.Height() * 4) == 0;
}

void DoubleClick(QWidget* Pane) {
  const QPointF at(10, 10);
  QMouseEvent click(QEvent::MouseButtonDblClick, at, Pane->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the event at once. So the dialog Answer that Step sets just before this
  // call is the one used.
  QApplication::sendEvent(Pane, &click);
}

// Drags files over Pane and drops them there; false when refused.
bool DropFiles(QWidget* Pane, const QList<QUrl>& Urls) {
  QMimeData data;
  data.setUrls(Urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Pane, &enter);
  // The drop is sent only after the enter event is accepted. A pane may therefore refuse at either
  // stage, and both give false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Pane, &drop);
  return drop.isAccepted();
}

// Owns the application, the seeded random source and the fixture list. Start must run before any
// Step, and Stop ends the window before main returns.
class Soak {
public:
  // Seeding random_ makes every Pick, and so the whole sequence of actions, repeat for the same
  // seed.
  Soak(uint32_t Seed, const QDir& Folder) : random_(Seed), folder_(Folder) {
    pictures_ = WritePictures(folder_);
    folder_.mkdir("saved");
  }

  void Start() {
    application_ = std::make_unique<TApplication>(argc_, nullptr);
    // The report counter is hooked up before CreateForm, so errors during start-up are counted and
    // checked just below.
    application_->OnException = [this](const std::string&) { ++reports_; };
    application_->CreateForm(MainForm);
    Check(reports_ == 0, "start-up reported an error");
    MainForm->show();
    // Texture A's size is recorded once here, and CheckWindow requires it to stay the same for the
    // whole run.
    textureASize_ = {MainForm->TexAImg->Bitmap()->Width(), MainForm->TexAImg->Bitmap()->Height()};
  }

  void Stop() {
    application_.reset();
    MainForm = nullptr;
  }

  // What the last Step did, or was doing when a check failed.
  const std::string& Action() const { return action_; }

  // One random action, then every check.
  void Step() {
    // Only reports raised by this one action are compared with expectedReports.
    const int before = reports_;
    int expectedReports = 0;
    // Refers to action_ itself, so main can print what was being done even when a check throws
    // partway through.
    std::string& action = action_;
    TImage32* const sources[] = {MainForm->TexAImg, MainForm->TexBImg, MainForm->WeightmapImg};
    TImage32* pane = sources[Pick(3)];
    const SoakPicture& picture = pictures_[Pick(int(pictures_.size()))];
    const int kind = Pick(100);
    // With kind in 0..99, the shares are: 22 next, 12 previous, 26 loads, 4 cancelled loads, 14
    // drops, 2 double drops, 10 saves, 6 views and 4 closes.
    if (kind < 22) {
      action = "next";
      MainForm->Button2->click();
    } else if (kind < 34) {
      action = "previous";
      MainForm->Button1->click();
    } else if (kind < 60) {
      action = "load " + picture.Path.toStdString() + " into " + pane->objectName().toStdString();
      const std::string file = picture.Path.toStdString();
      // The dialog answers with the chosen file, with no user involved.
      MainForm->OpenPictureDialog1.Answer = [file] { return std::optional(file); };
      DoubleClick(pane);
      expectedReports = picture.Good ? 0 : 1;
    } else if (kind < 64) {
      action = "cancelled load into " + pane->objectName().toStdString();
      // An empty answer stands for a cancelled dialog, so no report is expected.
      MainForm->OpenPictureDialog1.Answer = [] { return std::optional<std::string>(); };
      DoubleClick(pane);
    } else if (kind < 78) {
      action = "drop " + picture.Path.toStdString() + " on " + pane->objectName().toStdString();
      // A single-file drop must be accepted even for a bad picture; the report comes from the load
      // that follows.
      Check(DropFiles(pane, {QUrl::fromLocalFile(picture.Path)}), "a file drop was refused");
      expectedReports = picture.Good ? 0 : 1;
    } else if (kind < 80) {
      action = "refused drop of two files";
      const QUrl url = QUrl::fromLocalFile(picture.Path);
      // The same URL twice still counts as two files and must be refused.
      Check(!DropFiles(pane, {url, url}), "a drop of two files was taken");
    } else if (kind < 90) {
      // Four saves in five are writable. Targets cycle among 0.bmp, 1.bmp and 2.bmp, so earlier
      // files get overwritten. The other path lies in a folder that is never created.
      const bool writable = Pick(5) != 0;
      const QString target = writable ? folder_.filePath(QString("saved/%1.bmp").arg(Pick(3)))
                                      : folder_.filePath("no such folder/out.bmp");
      action = "save to " + target.toStdString();
      MainForm->SavePictureDialog1.Answer = [file = target.toStdString()] {
        return std::optional(file);
      };
      DoubleClick(MainForm->CombImg);
      expectedReports = writable ? 0 : 1;
      // The saved file is checked right after the double-click, before any events are processed.
      if (writable) CheckSaved(target);
    } else if (kind < 96) {
      TImage32* panes[] = {MainForm->TexAImg, MainForm->TexBImg, MainForm->WeightmapImg,
                           MainForm->CombImg};
      TImage32* viewed = panes[Pick(4)];
      action = "view " + viewed->objectName().toStdString() + " at full size";
      TPictureViewer* viewer = MainForm->ViewFullSize(viewed);
      if (Pick(2) == 0) viewer->ZoomIn();
      if (Pick(2) == 0) viewer->SetShowAlpha(!viewer->ShowAlpha());
    } else {
      action = "close the viewers";
      for (TImage32* p : {MainForm->TexAImg, MainForm->TexBImg, MainForm->WeightmapImg,
                          MainForm->CombImg})
        if (TPictureViewer* viewer = MainForm->FullSizeViewer(p)) viewer->close();
    }
    // Let the deferred repaints of panes and viewers run, as between two
    // user actions.
    QCoreApplication::processEvents();
    Check(reports_ - before == expectedReports,
          "reports: " + std::to_string(reports_ - before) + ", expected " +
              std::to_string(expectedReports));
    CheckWindow();
  }

private:
  // Returns a value from 0 to Count − 1 inclusive, so Count must be at least 1.
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(random_); }

  void CheckWindow() {
    const TMixBitmaps m = MainForm->Bitmaps();
    Check(QApplication::overrideCursor() == nullptr, "the busy cursor stayed");
    // The weightmap must keep 256 × 256 whatever file was loaded into its pane.
    Check(m.Weightmap->Width() == 256 && m.Weightmap->Height() == 256,
          "the weightmap is no longer 256 x 256");
    Check(QSize(m.TexA->Width(), m.TexA->Height()) == textureASize_, "texture A changed its size");
    Check(m.TexB->Width() == m.Weightmap->Width() && m.TexB->Height() == m.Weightmap->Height(),
          "texture B does not have the weightmap's size");
    const int32_t count = m.TexB->Width() * m.TexB->Height();
    // For each pixel, the top byte of texture B must equal the low byte of the weightmap pixel at
    // the same index.
    for (int32_t i = 0; i < count; ++i)
      if ((m.TexB->PixelData()[i] >> 24) != (m.Weightmap->PixelData()[i] & 0xFF))
        throw SoakFailure{"texture B's alpha differs from the weightmap's blue at pixel " +
                          std::to_string(i)};
    Check(m.Comb->Width() == m.TexA->Width() && m.Comb->Height() == m.TexA->Height(),
          "the combined texture does not have texture A's size");
    // Combines copies of A, B and the weightmap afresh and requires the window's combined bitmap
    // to match byte for byte.
    auto a = Copy(*m.TexA), b = Copy(*m.TexB), w = Copy(*m.Weightmap);
    TBitmap32 comb;
    Combine(comb, *a, *b, *w);
    Check(SamePixels(comb, *m.Comb), "the combined texture is not A and B combined");
    Check(MainForm->Edit1->text().toStdString() == FormulaText(MainForm->FormulaIndex()),
          "the formula box does not name formula " + std::to_string(MainForm->FormulaIndex()));
  }

  void CheckSaved(const QString& Target) {
    const TBitmap32* comb = MainForm->CombImg->Bitmap();
    QFile file(Target);
    Check(file.open(QIODevice::ReadOnly), "the saved file is missing");
    // Expects 54 header bytes plus 4 per pixel, starting with "BM". For example, 256 × 256 gives
    // 262,198 bytes.
    Check(file.size() == 54 + qint64(comb->Width()) * comb->Height() * 4 &&
              file.read(2) == "BM",
          "the saved file is not a whole 32-bit BMP");
    const QStringList left = QDir(folder_.filePath("saved")).entryList(QDir::Files);
    for (const QString& name : left)
      Check(name.size() == 5 && name.endsWith(".bmp"), "a temporary was left: " + name.toStdString());
  }

  // Passed to TApplication together with a null argv.
  int argc_ = 0;
  std::string action_;
  std::mt19937 random_;
  QDir folder_;
  std::vector<SoakPicture> pictures_;
  std::unique_ptr<TApplication> application_;
  int reports_ = 0;
  QSize textureASize_;
};

// The offscreen platform says so each time a window is raised; that is noise
// here, everything else passes.
void QuietPlatform(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  // Drops only messages that start with this prefix. Everything else is formatted as Qt would and
  // written to stderr.
  if (Message.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

long Option(int Argc, char** Argv, const char* Name, long Default) {
  // Uses the first match and reads the next argument as a number. i + 1 < Argc ignores a flag
  // given last with no value, and strtol gives 0 for text that is not a number.
  for (int i = 1; i + 1 < Argc; ++i)
    if (std::strcmp(Argv[i], Name) == 0) return std::strtol(Argv[i + 1], nullptr, 10);
  return Default;
}

}  // namespace

int main(int argc, char** argv) {
  const long actions = Option(argc, argv, "--actions", 10000);
  // With no --seed, a random seed is drawn. It is printed in the results so the run can be
  // replayed.
  const auto seed = uint32_t(Option(argc, argv, "--seed", long(std::random_device{}())));
  // A limit of 0 turns the memory check off.
  const long rssLimit = Option(argc, argv, "--rss-limit-mb", 0);
  InstallPictureLayer();
  // Installed before QApplication is built, so messages from its start-up are filtered too.
  qInstallMessageHandler(QuietPlatform);
  QApplication qt(argc, argv);
  QTemporaryDir folder;
  const QString start = QDir::currentPath();
  int status = 0;
  long done = 0;
  QElapsedTimer clock;
  clock.start();
  try {
    Check(folder.isValid(), "no temporary folder");
    // Works inside the temporary folder; the starting folder saved above is restored at the end.
    QDir::setCurrent(folder.path());
    const QDir work(folder.path());
    // Both textures are written before Start creates the form.
    WritePicture(work.filePath("texture_a.jpg"), 256, 256, 11, "JPEG");
    WritePicture(work.filePath("texture_b.jpg"), 256, 256, 12, "JPEG");
    Soak soak(seed, work);
    soak.Start();
    double warm = 0;
    try {
      for (done = 0; done < actions; ++done) {
        soak.Step();
        // Sampled right after the 1,000th action, when done is 999.
        if (done + 1 == kWarmUp) warm = ResidentMegabytes();
      }
    } catch (const SoakFailure& failure) {
      // done + 1 is the 1-based number of the action that failed.
      throw SoakFailure{"action " + std::to_string(done + 1) + " (" + soak.Action() +
                        "): " + failure.What};
    }
    // Measured before Stop, so tearing down the window does not count toward the growth.
    const double end = ResidentMegabytes();
    soak.Stop();
    std::printf("window soak: %ld actions in %.1f s, seed %u\n", done, clock.elapsed() / 1000.0,
                seed);
    // If fewer than kWarmUp actions ran, warm is still 0, so neither the report nor the limit
    // check is done.
    if (done >= kWarmUp) {
      std::printf("resident memory: %.1f MB after %d actions, %.1f MB at the end, growth %.2f MB\n",
                  warm, kWarmUp, end, end - warm);
      // Growth equal to the limit also fails.
      if (rssLimit > 0 && end - warm >= double(rssLimit)) {
        std::printf("FAIL: resident memory grew by %.2f MB, the limit is %ld MB\n", end - warm,
                    rssLimit);
        status = 1;
      }
    }
  } catch (const SoakFailure& failure) {
    std::printf("FAIL: %s (seed %u)\n", failure.What.c_str(), seed);
    status = 1;
  }
  // Reached on success and on failure alike, because the catch above falls through here.
  QDir::setCurrent(start);
  return status;
}
