/*
 * Implements the main window's behaviour. The constructor lays out the controls, hands the four
 * panes' bitmaps to a TMixer, then wires events. That order is needed because the mixer takes its
 * bitmaps from the panes and WireEvents sets the mixer's callbacks. Formula stepping and
 * recombining pass straight to the mixer. File loads and saves run inside Describe so a failure
 * names the file and the pane. Full-size viewers are kept per pane in viewers_.
 */
#include "app/main_form.h"

#include "app/formula_catalogue.h"
#include "app/pane_files.h"
#include "app/safe_write.h"
#include "base/exceptions.h"
#include "ui/application.h"
#include "ui/busy_cursor.h"

#include <QCloseEvent>
#include <QDir>

#include <exception>
#include <vector>

TMainForm* MainForm = nullptr;

namespace {

// Runs Step; an error it raises passes on nested in one that says what was
// being done, so the report reads What and then the error's own message.
template <class TStep>
void Describe(const std::string& What, TStep&& Step) {
  try {
    Step();
  } catch (...) {
    // Whatever type was caught, it is nested inside the new Exception.
    std::throw_with_nested(Exception(What));
  }
}

std::string Quoted(const std::string& FileName) { return "\"" + FileName + "\""; }

}  // namespace

TMainForm::TMainForm() {
  BuildLayout();
  mixer_ = std::make_unique<TMixer>(
      TMixBitmaps{TexAImg->Bitmap(), TexBImg->Bitmap(), WeightmapImg->Bitmap(), CombImg->Bitmap()});
  WireEvents();
}

// Any pane other than the first three takes the combined pane's caption.
QString TMainForm::PaneCaption(const TImage32* Pane) const {
  if (Pane == TexAImg) return Label1->text();
  if (Pane == TexBImg) return Label2->text();
  if (Pane == WeightmapImg) return Label3->text();
  return Label4->text();
}

// Each default texture is read on its own: a missing or broken one does not
// stop the start-up, so the weightmap and formula 1 are always there. The
// failures of both are reported together, in one box, at the end.
void TMainForm::FormCreate(TObject*) {
  // Built before SelectFormula below shows the first formula.
  BuildCosTab();
  std::vector<std::exception_ptr> failures;
  const auto readDefault = [&](TImage32* Pane, const char* Name) {
    TBusyCursor busy;
    try {
      // The message gives the full path resolved against the current directory, where the bare
      // default name is read.
      Describe("Could not load " + Quoted(QDir::current().absoluteFilePath(Name).toStdString()) +
                   " into " + PaneCaption(Pane).toStdString() + ".",
               [&] { Pane->Bitmap()->ReadPictureFile(Name); });
    } catch (...) {
      // Caught here so the second default and the rest of start-up still run.
      failures.push_back(std::current_exception());
    }
  };
  readDefault(TexAImg, "texture_a.jpg");
  readDefault(TexBImg, "texture_b.jpg");
  mixer_->SizeWeightmap();
  // From index 0 this selects formula 1.
  SelectFormula(+1);
  if (failures.empty()) return;
  std::string report;
  for (const std::exception_ptr& failure : failures)
    report += (report.empty() ? "" : "\n\n") + ExceptionMessage(failure);
  throw Exception(report);
}

void TMainForm::FormKeyPress(TObject*, char& Key) {
  // 27 is the Escape key code.
  if (Key == 27) Close();
}

void TMainForm::TexAImgDblClick(TObject*) { LoadIntoPane(TexAImg); }

void TMainForm::TexBImgDblClick(TObject*) { LoadIntoPane(TexBImg); }

void TMainForm::WeightmapImgDblClick(TObject*) { LoadIntoPane(WeightmapImg); }

void TMainForm::CombImgDblClick(TObject*) { SaveCombined(); }

void TMainForm::Button1Click(TObject*) { SelectFormula(-1); }

void TMainForm::Button2Click(TObject*) { SelectFormula(+1); }

void TMainForm::Button3Click(TObject*) { Close(); }

void TMainForm::TexAImgDropFile(TObject*, const std::string& FileName) {
  LoadFileIntoPane(TexAImg, FileName);
}

void TMainForm::TexBImgDropFile(TObject*, const std::string& FileName) {
  LoadFileIntoPane(TexBImg, FileName);
}

void TMainForm::WeightmapImgDropFile(TObject*, const std::string& FileName) {
  LoadFileIntoPane(WeightmapImg, FileName);
}

void TMainForm::SelectFormula(int32_t Step) { mixer_->SelectFormula(Step); }

void TMainForm::Recombine() { mixer_->Recombine(); }

void TMainForm::LoadIntoPane(TImage32* Pane) {
  // A chosen file's load does its own recombine, so this path returns before the one below.
  if (OpenPictureDialog1.Execute(this)) return LoadFileIntoPane(Pane, OpenPictureDialog1.FileName);
  Recombine();
}

void TMainForm::LoadFileIntoPane(TImage32* Pane, const std::string& FileName) {
  TBusyCursor busy;
  Describe("Could not load " + Quoted(FileName) + " into " + PaneCaption(Pane).toStdString() + ".",
           [&] { LoadPictureIntoPane(*Pane->Bitmap(), FileName); });
  Recombine();
}

void TMainForm::SaveCombined() {
  if (!SavePictureDialog1.Execute(this)) return;
  // Refers to the dialog's stored name, which stays set during the write.
  const std::string& fileName = SavePictureDialog1.FileName;
  TBusyCursor busy;
  Describe("Could not save the combined texture to " + Quoted(fileName) + ".",
           [&] { WritePictureFileSafely(*CombImg->Bitmap(), fileName); });
}

TPictureViewer* TMainForm::ViewFullSize(TImage32* Pane) {
  // operator[] adds a null entry on first use, which the next line fills; the window becomes the
  // viewer's parent.
  TPictureViewer*& viewer = viewers_[Pane];
  if (viewer == nullptr) viewer = new TPictureViewer(Pane, PaneCaption(Pane), this);
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

TPictureViewer* TMainForm::FullSizeViewer(TImage32* Pane) const {
  const auto found = viewers_.find(Pane);
  // Uses find instead of operator[], so a lookup adds no entry.
  return found == viewers_.end() ? nullptr : found->second;
}

// The viewers belong to the window and go with it.
void TMainForm::closeEvent(QCloseEvent* Event) {
  for (const auto& [pane, viewer] : viewers_) viewer->close();
  TForm::closeEvent(Event);
}
