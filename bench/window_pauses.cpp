// How long the window goes without a repaint while it loads a large picture,
// and the open dialog while it previews one. A timer asks for a repaint every
// 10 ms, as an animation or a window dragged across this one would; each
// paint is timed, and the longest pause between two paints during the step
// is printed, for the step as the program takes it (the picture decoded on a
// worker thread) and, for comparison, decoded on the user-interface thread.
//
//   window_pauses [--size N] [FILE]
//
// Without FILE it writes an N x N colour JPEG (8000 by default) into a
// scratch folder first. Runs on the offscreen platform unless another is set.

#include "app/main_form.h"
#include "app/pane_files.h"
#include "pictures/picture_layer.h"
#include "support/fixtures.h"
#include "ui/application.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kRounds = 2;

double Milliseconds(TClock::duration Span) {
  return std::chrono::duration<double, std::milli>(Span).count();
}

struct TPaintTimes : QObject {
  std::vector<TClock::time_point> Times;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) Times.push_back(TClock::now());
    return false;
  }
};

struct TPauses {
  double Step = 0;     // how long the step took, in ms
  double Longest = 0;  // the longest time without a paint during it, in ms
};

// Runs events for a while, so that the step starts from a settled window.
void Settle(int Milliseconds) {
  const auto end = TClock::now() + std::chrono::milliseconds(Milliseconds);
  while (TClock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Step returns once its result is there; Painted is asked to repaint every
// 10 ms meanwhile.
template <class TStep>
TPauses Measure(QWidget* Painted, TStep&& Step) {
  TPaintTimes paints;
  Painted->installEventFilter(&paints);
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, Painted, [Painted] { Painted->update(); });
  ticker.start();
  Settle(200);
  const TClock::time_point start = TClock::now();
  Step();
  const TClock::time_point end = TClock::now();
  Painted->removeEventFilter(&paints);
  TClock::time_point last = start;
  TPauses pauses{Milliseconds(end - start), 0};
  for (const TClock::time_point at : paints.Times) {
    if (at <= start || at > end) continue;
    pauses.Longest = std::max(pauses.Longest, Milliseconds(at - last));
    last = at;
  }
  pauses.Longest = std::max(pauses.Longest, Milliseconds(end - last));
  return pauses;
}

void Print(const char* What, const TPauses& Pauses) {
  std::printf("%-46s %7.0f ms, longest pause between repaints %6.1f ms\n", What, Pauses.Step,
              Pauses.Longest);
}

uint8_t TextureSample(int X, int Y, int C) {
  return uint8_t(((X * (C + 1)) ^ (Y * 3)) + ((X * Y) >> 9));
}

}  // namespace

int main(int argc, char** argv) {
  int size = 8000;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
      size = std::atoi(argv[++i]);
    else
      file = argv[i];
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  InstallPictureLayer();
  const ScratchFolder folder;
  if (file.empty()) {
    std::printf("writing a %d x %d JPEG...\n", size, size);
    file = folder.Write("large.jpg",
                        EncodeJpeg({.Width = size, .Height = size, .Quality = 90, .Sample = TextureSample}));
  }
  std::printf("picture: %s\n", file.c_str());

  TApplication application(argc, argv);
  application.OnException = [](const std::string& Message) {
    std::fprintf(stderr, "%s\n", Message.c_str());
  };
  application.CreateForm(MainForm);
  MainForm->show();
  TImage32* pane = MainForm->TexAImg;

  // A first load, not measured, brings the file into the cache and the
  // allocator up to size; then each way twice, alternating.
  RunGuarded([&] { MainForm->LoadFileIntoPane(pane, file); });
  const auto dialog = MainForm->OpenPictureDialog1.CreateDialog(MainForm);
  auto* preview = dialog->findChild<QLabel*>("PicturePreview");
  for (int round = 0; round < kRounds; ++round) {
    Print("load, decoded on a worker thread:", Measure(MainForm, [&] {
            RunGuarded([&] { MainForm->LoadFileIntoPane(pane, file); });
          }));
    Print("load, decoded on the UI thread:", Measure(MainForm, [&] {
            RunGuarded([&] {
              LoadPictureIntoPane(*pane->Bitmap(), file);
              MainForm->Recombine();
            });
          }));
  }
  dialog->show();
  for (int round = 0; round < kRounds; ++round) {
    preview->clear();
    Print("open dialog preview, read on a worker thread:", Measure(dialog.get(), [&] {
            emit dialog->currentChanged(QString::fromStdString(file));
            while (preview->pixmap().isNull())
              QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
          }));
    emit dialog->currentChanged(QString());
    Print("open dialog preview, read on the UI thread:", Measure(dialog.get(), [&] {
            preview->setPixmap(QPixmap::fromImage(PicturePreview(file, preview->size())));
          }));
  }
  return 0;
}
