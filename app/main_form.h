#pragma once

// The main window: four image panes (texture A, texture B, the weightmap and
// the combined texture), "previous", "next" and "close", and the read-only
// formula box. Every handler runs guarded by the application object, and every
// one that changes a picture ends in Recombine. A failed load or save is
// reported with what failed and on which file, then the error's own message.
//
// Beyond double-clicks, a picture file dropped on a source pane loads into it
// as the double-click load of that file would, and each pane has a context
// menu with its double-click action and "View at full size...".

#include "app/mixer.h"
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

  // The number of the formula the box shows; 0 before FormCreate.
  int32_t FormulaIndex() const { return mixer_->FormulaIndex(); }
  // Steps the formula, shows it in the box and the weightmap, recombines.
  void SelectFormula(int32_t Step);
  void Recombine();
  // Asks for a picture and draws it into Pane's bitmap; a cancel still
  // recombines, a failed read leaves everything as it was.
  void LoadIntoPane(TImage32* Pane);
  // The load of a chosen file: reads FileName into Pane's bitmap at the
  // bitmap's size, then recombines; a failed read changes nothing.
  void LoadFileIntoPane(TImage32* Pane, const std::string& FileName);
  // Asks for a file name and writes the combined texture there as a 32-bit
  // BMP; an existing file is replaced only by a complete new one.
  void SaveCombined();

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
