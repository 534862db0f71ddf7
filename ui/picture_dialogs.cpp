#include "ui/picture_dialogs.h"

#include "pictures/picture_preview.h"
#include "raster/bitmap/bitmap32.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QThreadPool>

#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace {

constexpr QSize kPreviewBox(160, 160);

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = Text.find(Separator, start);
    parts.push_back(Text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// access() rather than the permission bits: it also knows read-only mounts.
bool IsWritableFolder(const QString& Path) {
  return !Path.isEmpty() && QFileInfo(Path).isDir() &&
         access(QFile::encodeName(Path).constData(), W_OK | X_OK) == 0;
}

// Qt takes the patterns from the last parenthesised group, separated by
// blanks, and with HideNameFilterDetails shows only what precedes it, so the
// description appears exactly as written.
QString QtNameFilter(const TFilterEntry& Entry) {
  QStringList patterns;
  for (const std::string& p : Entry.Patterns) patterns << QString::fromStdString(p);
  return QString::fromStdString(Entry.Description) + " (" + patterns.join(' ') + ")";
}

// Fills a dialog's preview label from a worker thread of the application's
// pool. One preview is read at a time: a selection made meanwhile waits, and
// a newer one replaces it while it waits. Each selection starts a new
// generation; a preview is shown only when it arrives in the generation it
// was asked in, so a slow one never covers the preview of a later selection.
class TPreviewReading : public QObject {
public:
  TPreviewReading(QLabel* Label, TPreviewReader Reader)
      : QObject(Label), label_(Label), shared_(std::make_shared<TShared>()) {
    shared_->Owner = this;
    shared_->Reader = std::move(Reader);
  }

  ~TPreviewReading() override {
    const std::lock_guard lock(shared_->Mutex);
    shared_->Owner = nullptr;
  }

  TPreviewReading(const TPreviewReading&) = delete;
  TPreviewReading& operator=(const TPreviewReading&) = delete;

  void Select(const QString& Path) {
    label_->clear();
    const std::lock_guard lock(shared_->Mutex);
    shared_->Generation = ++generation_;
    shared_->Waiting.reset();
    if (Path.isEmpty()) return;
    shared_->Waiting = Path.toStdString();
    if (shared_->Reading) return;
    shared_->Reading = true;
    QThreadPool::globalInstance()->start([shared = shared_] { ReadWaiting(*shared); });
  }

private:
  struct TShared {
    std::mutex Mutex;
    // Null once the reading has gone with its dialog.
    TPreviewReading* Owner = nullptr;
    uint64_t Generation = 0;
    std::optional<std::string> Waiting;
    bool Reading = false;
    TPreviewReader Reader;
  };

  // On the worker: reads whatever waits until nothing does.
  static void ReadWaiting(TShared& Shared) {
    for (;;) {
      std::string path;
      uint64_t generation = 0;
      {
        const std::lock_guard lock(Shared.Mutex);
        if (!Shared.Waiting) {
          Shared.Reading = false;
          return;
        }
        path = std::move(*Shared.Waiting);
        Shared.Waiting.reset();
        generation = Shared.Generation;
      }
      QImage picture;
      try {
        picture = Shared.Reader(path, kPreviewBox);
      } catch (...) {
        // Whatever cannot be read has no preview.
      }
      const std::lock_guard lock(Shared.Mutex);
      // Posted while the owner is known to live; should it go before the
      // call arrives, the call goes with it.
      if (Shared.Owner != nullptr && generation == Shared.Generation)
        QMetaObject::invokeMethod(
            Shared.Owner,
            [owner = Shared.Owner, generation, picture] { owner->Show(generation, picture); },
            Qt::QueuedConnection);
    }
  }

  void Show(uint64_t Generation, const QImage& Picture) {
    if (Generation != generation_ || Picture.isNull()) return;
    label_->setPixmap(QPixmap::fromImage(Picture));
  }

  QLabel* label_;
  // The generation of the latest selection; this thread's own copy.
  uint64_t generation_ = 0;
  std::shared_ptr<TShared> shared_;
};

}  // namespace

std::vector<TFilterEntry> ParseFilter(const std::string& Filter) {
  std::vector<TFilterEntry> entries;
  if (Filter.empty()) return entries;
  const std::vector<std::string> parts = Split(Filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], Split(parts[i + 1], ';')});
  return entries;
}

std::string UserPicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (IsWritableFolder(pictures)) return pictures.toStdString();
  return QDir::homePath().toStdString();
}

std::string WritableFolder(const std::string& Folder) {
  if (IsWritableFolder(QString::fromStdString(Folder))) return Folder;
  return UserPicturesFolder();
}

std::string DialogStartFolder(const std::string& Folder, const std::vector<std::string>& Avoided) {
  const QString resolved = QFileInfo(QString::fromStdString(Folder)).canonicalFilePath();
  for (const std::string& avoided : Avoided)
    if (!resolved.isEmpty() &&
        QFileInfo(QString::fromStdString(avoided)).canonicalFilePath() == resolved)
      return UserPicturesFolder();
  return WritableFolder(Folder);
}

std::string WithDefaultExt(const std::string& FileName, const std::string& Extension) {
  const size_t slash = FileName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (Extension.empty() || nameStart == FileName.size() ||
      FileName.find('.', nameStart) != std::string::npos)
    return FileName;
  return FileName + "." + Extension;
}

QImage PicturePreview(const std::string& FileName, QSize Box) {
  try {
    TBitmap32 picture;
    ReadPicturePreview(FileName, Box.width(), Box.height(), picture);
    if (picture.IsEmpty()) return {};
    const QImage view(reinterpret_cast<const uchar*>(picture.PixelData()), picture.Width(),
                      picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    if (picture.Width() <= Box.width() && picture.Height() <= Box.height()) return view.copy();
    return view.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (...) {
    // Anything that is not a readable picture simply has no preview.
    return {};
  }
}

std::unique_ptr<QFileDialog> TPictureDialog::CreateDialog(QWidget* Parent) const {
  auto dialog = std::make_unique<QFileDialog>(Parent);
  // Qt's own dialog, since a native one cannot hold the preview.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(Mode());
  dialog->setFileMode(Mode() == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
  QStringList filters;
  for (const TFilterEntry& entry : ParseFilter(Filter)) filters << QtNameFilter(entry);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.value(FilterIndex - 1, filters.front()));
  }
  // Qt's own dialog gives a typed name without an extension this one, and
  // asks before replacing a file under the completed name.
  dialog->setDefaultSuffix(QString::fromStdString(DefaultExt));
  dialog->setDirectory(QString::fromStdString(StartFolder()));
  if (!FileName.empty()) dialog->selectFile(QFileInfo(QString::fromStdString(FileName)).fileName());

  auto* preview = new QLabel(dialog.get());
  preview->setObjectName("PicturePreview");
  preview->setFixedSize(kPreviewBox);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  auto* reading = new TPreviewReading(preview, PreviewReader ? PreviewReader : PicturePreview);
  QObject::connect(dialog.get(), &QFileDialog::currentChanged, reading, &TPreviewReading::Select);
  return dialog;
}

std::string TPictureDialog::StartFolder() const {
  if (FileName.find('/') != std::string::npos)
    return QFileInfo(QString::fromStdString(FileName)).absolutePath().toStdString();
  if (!InitialDir.empty()) return InitialDir;
  return QDir::currentPath().toStdString();
}

bool TPictureDialog::Execute(QWidget* Parent) {
  if (Answer) {
    const std::optional<std::string> answer = Answer();
    if (!answer) return false;
    FileName = WithDefaultExt(*answer, DefaultExt);
    return true;
  }
  const std::unique_ptr<QFileDialog> dialog = CreateDialog(Parent);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  FileName = WithDefaultExt(dialog->selectedFiles().front().toStdString(), DefaultExt);
  // With the details hidden, Qt names the chosen filter by its description.
  const std::vector<TFilterEntry> entries = ParseFilter(Filter);
  const std::string chosen = dialog->selectedNameFilter().toStdString();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Description == chosen) FilterIndex = int(i) + 1;
  return true;
}
