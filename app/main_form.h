#pragma once

// The main window: four image panes (texture A, texture B, the weightmap and
// the combined texture), "previous", "next" and "close", and the read-only
// formula box. Every handler runs guarded by the application object, and every
// one that changes a picture ends in Recombine. A failed load or save is
// reported with what failed and on which file, then the error's own message.
//
// A load reads and decodes its file on a thread of its own while the window
// goes on repainting under the busy cursor; the user's input waits until the
// load has finished, and the drawing into the pane and the recombination run
// here afterwards, so a load ends exactly as it would without the thread.
//
// Beyond double-clicks, a picture file dropped on a source pane loads into it
// as the double-click load of that file would, and each pane has a context
// menu with its double-click action, "View at full size...", "Copy" and, on
// the three source panes, "Paste". Ctrl+C and Ctrl+V copy and paste the pane
// under the pointer, else the one that has the focus. A paste is drawn in as
// a loaded picture is. The window keeps its size: the layout is fixed.

#include "app/mixer.h"
#include "app/pane_files.h"
#include "ui/controls.h"
#include "ui/image32.h"
#include "ui/picture_dialogs.h"
#include "ui/picture_viewer.h"

#include <QMenu>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TMainForm : public TForm {
public:
  TMainForm();
  const char* ClassName() const override { return "TMainForm"; }

  // Components in declaration order; the form owns them for its whole life.
  TPanel* TexAPnl;
  TLabel* Label1;
  TImage32* TexAImg;
  TPanel* TexBPnl;
  TLabel* Label2;
  TImage32* TexBImg;
  TPanel* WeightmapPnl;
  TLabel* Label3;
  TImage32* WeightmapImg;
  TPanel* CombPnl;
  TLabel* Label4;
  TImage32* CombImg;
  TButton* Button1;
  TButton* Button2;
  TEdit* Edit1;
  TButton* Button3;
  TOpenPictureDialog OpenPictureDialog1;
  TSavePictureDialog SavePictureDialog1;
  // The panes' context menus, in the panes' order.
  QMenu* TexAPopup;
  QMenu* TexBPopup;
  QMenu* WeightmapPopup;
  QMenu* CombPopup;
  // The window's Ctrl+C and Ctrl+V.
  QAction* CopyAction;
  QAction* PasteAction;

  void FormCreate(TObject* Sender);
  void FormKeyPress(TObject* Sender, char& Key);
  void TexAImgDblClick(TObject* Sender);
  void TexBImgDblClick(TObject* Sender);
  void WeightmapImgDblClick(TObject* Sender);
  void CombImgDblClick(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void TexAImgDropFile(TObject* Sender, const std::string& FileName);
  void TexBImgDropFile(TObject* Sender, const std::string& FileName);
  void WeightmapImgDropFile(TObject* Sender, const std::string& FileName);
  void CopyActionExecute(TObject* Sender);
  void PasteActionExecute(TObject* Sender);

  // The number of the formula the box shows; 0 before FormCreate.
  int32_t FormulaIndex() const { return mixer_->FormulaIndex(); }
  // Steps the formula, shows it in the box and the weightmap, recombines.
  void SelectFormula(int32_t Step);
  void Recombine();
  // Asks for a picture and draws it into Pane's bitmap; a cancel still
  // recombines, a failed read leaves everything as it was.
  void LoadIntoPane(TImage32* Pane);
  // The load of a chosen file: reads FileName into Pane's bitmap at the
  // bitmap's size, then recombines; a failed read changes nothing. The file
  // is read with PictureReader, away from this thread.
  void LoadFileIntoPane(TImage32* Pane, const std::string& FileName);
  // How a load reads its file: ReadPicture, or whatever a test puts here (a
  // reader slowed down, say). It runs on a worker thread.
  TPictureReader PictureReader = ReadPicture;
  // Asks for a file name and writes the combined texture there as a 32-bit
  // BMP; an existing file is replaced only by a complete new one.
  void SaveCombined();

  // Puts Pane's bitmap on the clipboard, alpha bytes included; an empty
  // pane puts nothing there.
  void CopyPane(TImage32* Pane);
  // Draws the clipboard's picture into Pane's bitmap at the bitmap's size,
  // then recombines; a clipboard without a picture is reported and changes
  // nothing.
  void PasteIntoPane(TImage32* Pane);
  // The pane Ctrl+C and Ctrl+V work on: the one under the pointer, else the
  // one with the focus; null for none.
  TImage32* ShortcutPane() const;

  // Shows Pane's whole bitmap in a window of its own, made on first use and
  // raised afterwards; it follows the pane until closed.
  TPictureViewer* ViewFullSize(TImage32* Pane);
  // Pane's viewer if it was made, else null.
  TPictureViewer* FullSizeViewer(TImage32* Pane) const;

  // The panes' bitmaps, as the mixer works on them.
  const TMixBitmaps& Bitmaps() const { return mixer_->Bitmaps(); }

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildLayout();
  void WireEvents();
  QString PaneCaption(const TImage32* Pane) const;

  // Works on the image views' bitmaps.
  std::unique_ptr<TMixer> mixer_;
  std::map<const TImage32*, TPictureViewer*> viewers_;
};

// The main window once it is created.
extern TMainForm* MainForm;
