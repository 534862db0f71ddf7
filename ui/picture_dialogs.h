#pragma once

// The open and save picture dialogs: file dialogs whose filter is given in
// the form framework's "|"-separated form (description|patterns|...), whose
// first entry is selected, and which show a preview of the selected picture
// read with the program's own picture loader. The preview is read on a worker
// thread, so the dialog answers while a large picture is decoded; a preview
// that arrives after the selection has moved on is dropped.

#include "base/object.h"

#include <QFileDialog>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TFilterEntry {
  std::string Description;
  std::vector<std::string> Patterns;
};

// Splits "desc|pat;pat|desc|pat" into its entries; a trailing description
// without patterns is dropped.
std::vector<TFilterEntry> ParseFilter(const std::string& Filter);

// The user's Pictures folder when the user can create files in it,
// otherwise the home folder.
std::string UserPicturesFolder();

// Where a save dialog opens: Folder when the user can create files in it,
// otherwise UserPicturesFolder().
std::string WritableFolder(const std::string& Folder);

// Where the dialogs of a program started in Folder first open: Folder,
// unless it is one of Avoided (a folder of the program's own files, such as
// its installed samples, compared after resolving links) or the user cannot
// create files in it; then UserPicturesFolder().
std::string DialogStartFolder(const std::string& Folder, const std::vector<std::string>& Avoided);

// FileName with "." and Extension appended when its last part has no dot;
// otherwise, or for an empty Extension, FileName as it is.
std::string WithDefaultExt(const std::string& FileName, const std::string& Extension);

// The picture in FileName scaled down to fit Box (from the picture layer's
// preview read, ReadPicturePreview), or a null image when the file cannot be
// read as a picture.
QImage PicturePreview(const std::string& FileName, QSize Box);

// Reads the preview of FileName for a Box-sized place, as PicturePreview does;
// a null image for no preview. Called on a worker thread.
using TPreviewReader = std::function<QImage(const std::string& FileName, QSize Box)>;

class TPictureDialog : public TObject {
public:
  virtual ~TPictureDialog() = default;

  std::string Filter;
  std::string FileName;
  // The folder the dialog opens in when FileName names none; empty for the
  // current folder.
  std::string InitialDir;
  // Given to a chosen name without an extension (without the dot); empty
  // for none.
  std::string DefaultExt;
  // The chosen filter entry, counted from 1.
  int FilterIndex = 1;

  // Shows the dialog; true with FileName set when the user chose a file.
  // FileName stays in force afterwards, so the next time the dialog opens
  // in the folder last used.
  bool Execute(QWidget* Parent = nullptr);

  // Builds the dialog Execute shows, without showing it.
  std::unique_ptr<QFileDialog> CreateDialog(QWidget* Parent = nullptr) const;

  // The folder the dialog opens in: FileName's (the folder last used),
  // else InitialDir, else the current folder.
  virtual std::string StartFolder() const;

  // Replaces the user's answer (tests): when set, Execute shows nothing and
  // takes the file name it returns (given DefaultExt as the dialog would),
  // or a cancel for none.
  std::function<std::optional<std::string>()> Answer;

  // How the dialog reads its previews (tests put a slowed reader here); it
  // is copied into each dialog CreateDialog builds.
  TPreviewReader PreviewReader = PicturePreview;

protected:
  virtual QFileDialog::AcceptMode Mode() const = 0;
};

class TOpenPictureDialog : public TPictureDialog {
public:
  const char* ClassName() const override { return "TOpenPictureDialog"; }

protected:
  QFileDialog::AcceptMode Mode() const override { return QFileDialog::AcceptOpen; }
};

// Opens where the file can be written: a folder the user cannot write to
// (the read-only folder of an installed program's samples, say) gives way to
// Pictures or home, so the first save does not fail for want of permission.
class TSavePictureDialog : public TPictureDialog {
public:
  const char* ClassName() const override { return "TSavePictureDialog"; }
  std::string StartFolder() const override { return WritableFolder(TPictureDialog::StartFolder()); }

protected:
  QFileDialog::AcceptMode Mode() const override { return QFileDialog::AcceptSave; }
};
