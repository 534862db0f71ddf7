/*
 * Builds Qt file dialogs from the framework's "|"-separated filter string. ParseFilter splits the
 * string into entries, QtNameFilter turns each entry into a Qt name filter, and CreateDialog
 * assembles a non-native dialog with a preview label. The label is refreshed through
 * PicturePreview whenever the current file changes. Execute shows the dialog and maps the chosen
 * filter back to a 1-based FilterIndex. An assigned Answer replaces the dialog entirely.
 * WritableFolder chooses where a save dialog opens.
 */
#include "ui/picture_dialogs.h"

#include "pictures/picture_preview.h"
#include "raster/bitmap/bitmap32.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr QSize kPreviewBox(160, 160);

// Always yields at least one part and keeps empty ones: "a;b" gives "a" then "b", and "a||b" gives
// "a", "" and "b". For the last part end is npos, and substr stops at the end of the text.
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

// Qt takes the patterns from the last parenthesised group, separated by
// blanks, and with HideNameFilterDetails shows only what precedes it, so the
// description appears exactly as written.
QString QtNameFilter(const TFilterEntry& Entry) {
  QStringList patterns;
  for (const std::string& p : Entry.Patterns) patterns << QString::fromStdString(p);
  return QString::fromStdString(Entry.Description) + " (" + patterns.join(' ') + ")";
}

void ShowPreview(QLabel* Preview, const QString& Path) {
  const QImage picture = PicturePreview(Path.toStdString(), kPreviewBox);
  // Clearing keeps an earlier file's preview from staying next to a file that has none.
  if (picture.isNull())
    Preview->clear();
  else
    Preview->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace

std::vector<TFilterEntry> ParseFilter(const std::string& Filter) {
  std::vector<TFilterEntry> entries;
  if (Filter.empty()) return entries;
  const std::vector<std::string> parts = Split(Filter, '|');
  // Parts are taken in pairs: "Bitmaps|*.bmp|All|*.*" gives two entries, while a fifth part with
  // no partner is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], Split(parts[i + 1], ';')});
  return entries;
}

std::string WritableFolder(const std::string& Folder) {
  // access() rather than the permission bits: it also knows read-only mounts.
  const auto writable = [](const QString& Path) {
    // Write and search permission are both needed to create a file in a folder.
    return !Path.isEmpty() && QFileInfo(Path).isDir() &&
           access(QFile::encodeName(Path).constData(), W_OK | X_OK) == 0;
  };
  if (writable(QString::fromStdString(Folder))) return Folder;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (writable(pictures)) return pictures.toStdString();
  // The home folder is the last resort and is not checked.
  return QDir::homePath().toStdString();
}

QImage PicturePreview(const std::string& FileName, QSize Box) {
  try {
    TBitmap32 picture;
    ReadPicturePreview(FileName, Box.width(), Box.height(), picture);
    if (picture.IsEmpty()) return {};
    // view only wraps picture's pixels, so copy() or scaled() makes the image that outlives
    // picture. A picture that already fits keeps its size and is never enlarged.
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
    // FilterIndex counts from 1; value() falls back to the first filter when the index is 0,
    // negative or past the end.
    dialog->selectNameFilter(filters.value(FilterIndex - 1, filters.front()));
  }
  dialog->setDirectory(QString::fromStdString(StartFolder()));
  // Only the name part is selected, because the folder comes from setDirectory.
  if (!FileName.empty()) dialog->selectFile(QFileInfo(QString::fromStdString(FileName)).fileName());

  auto* preview = new QLabel(dialog.get());
  preview->setObjectName("PicturePreview");
  preview->setFixedSize(kPreviewBox);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // When the dialog's layout is a grid, the preview takes a new column to the right that spans
  // every row.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  // With preview as the context object, the connection ends when the label is destroyed.
  QObject::connect(dialog.get(), &QFileDialog::currentChanged, preview,
                   [preview](const QString& Path) { ShowPreview(preview, Path); });
  return dialog;
}

std::string TPictureDialog::StartFolder() const {
  // A FileName containing a slash is treated as a path and opens in its folder; a bare name falls
  // through to InitialDir.
  if (FileName.find('/') != std::string::npos)
    return QFileInfo(QString::fromStdString(FileName)).absolutePath().toStdString();
  if (!InitialDir.empty()) return InitialDir;
  return QDir::currentPath().toStdString();
}

bool TPictureDialog::Execute(QWidget* Parent) {
  // This path leaves FilterIndex unchanged.
  if (Answer) {
    const std::optional<std::string> answer = Answer();
    if (!answer) return false;
    FileName = *answer;
    return true;
  }
  const std::unique_ptr<QFileDialog> dialog = CreateDialog(Parent);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  FileName = dialog->selectedFiles().front().toStdString();
  // With the details hidden, Qt names the chosen filter by its description.
  const std::vector<TFilterEntry> entries = ParseFilter(Filter);
  const std::string chosen = dialog->selectedNameFilter().toStdString();
  // With no match FilterIndex keeps its value; with duplicate descriptions, the last match wins.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Description == chosen) FilterIndex = int(i) + 1;
  return true;
}
