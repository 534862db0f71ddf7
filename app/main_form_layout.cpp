/*
 * Builds the main window's controls at fixed pixel positions: four caption-over-image panes in a
 * two-by-two grid, the previous and next buttons, the read-only formula box and the close button.
 * It then sets the tab order, one context menu per pane and the picture dialogs' filters.
 * WireEvents connects the form's create event, the controls' handlers and the mixer's two change
 * callbacks, and gives each context menu the same actions as its pane. BuildLayout must run first,
 * since WireEvents uses every control it makes.
 */
#include "app/formula_catalogue.h"
#include "app/main_form.h"
#include "base/colors.h"
#include "ui/application.h"

#include <QIcon>

#include <functional>
#include <tuple>

namespace {

const char* const kOpenFilter =
    "Alle (*.tga;*.jpg;*.jpeg;*.bmp)|*.tga;*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|Targa (*.tga)|*.tga|"
    "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";
const char* const kSaveFilter =
    "Alle (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|Bitmaps (*.bmp)|*.bmp|"
    "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg";

// The outer size 577 x 662 less the sizeable frame (4 pixels a side) and the
// caption (19 pixels) it was designed with.
constexpr int kClientWidth = 569;
constexpr int kClientHeight = 635;

// A panel with its caption label on top and its image view below.
std::tuple<TPanel*, TLabel*, TImage32*> MakePane(QWidget* Form, const char* PanelName,
                                                 const char* LabelName, const char* ImageName,
                                                 int Left, int Top, const char* Caption,
                                                 const char* Hint) {
  auto* panel = new TPanel(Form);
  // The panel is 273 x 289: a 2-pixel border around a 16-pixel label at y 2 and a 269-pixel square
  // image at y 18, so 2 + 269 + 2 = 273 wide and 18 + 269 + 2 = 289 high.
  PlaceControl(panel, PanelName, Left, Top, 273, 289);

  auto* label = new TLabel(panel);
  PlaceControl(label, LabelName, 2, 2, 269, 16);
  label->setText(Caption);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(PlatformFont("Tahoma", -11, true));
  SetControlColor(label, clAppWorkSpace);

  auto* image = new TImage32(panel);
  PlaceControl(image, ImageName, 2, 18, 269, 269);
  // The image shows its bitmap centred at scale 1 on a black background.
  image->SetBitmapAlign(baCenter);
  image->SetColor(clBlack);
  image->SetScale(1);
  image->SetScaleMode(smNormal);
  image->SetHint(Hint);
  return {panel, label, image};
}

// A pane's context menu: its double-click action, then the full-size view.
QMenu* MakePopup(QWidget* Form, const char* Name, const char* Action) {
  // The action order matters: WireEvents connects item 0 to the double-click handler and item 1 to
  // the full-size view.
  auto* menu = new QMenu(Form);
  menu->setObjectName(QString::fromLatin1(Name));
  menu->addAction(QString::fromLatin1(Action));
  menu->addAction("View at full size...");
  return menu;
}

// Runs Handler, guarded, whenever Item is chosen.
void OnChosen(QAction* Item, QObject* Context, std::function<void()> Handler) {
  // Handler is moved into the lambda, and the connection ends when Context is destroyed;
  // RunGuarded gives menu actions the same error handling as the other handlers.
  QObject::connect(Item, &QAction::triggered, Context,
                   [Handler = std::move(Handler)] { RunGuarded(Handler); });
}

TButton* MakeButton(QWidget* Form, const char* Name, int Left, int Top, int Width, int Height,
                    const char* Caption) {
  auto* button = new TButton(Form);
  PlaceControl(button, Name, Left, Top, Width, Height);
  button->setText(Caption);
  return button;
}

}  // namespace

void TMainForm::BuildLayout() {
  setObjectName("MainForm");
  SetCaption("Quorvane");
  SetBounds(307, 149, kClientWidth, kClientHeight);
  // The panes and buttons keep their places; a smaller window would hide them.
  setMinimumSize(kClientWidth, kClientHeight);
  setWindowIcon(QIcon(":/quorvane/quorvane.svg"));
  SetControlColor(this, clBtnFace);
  setFont(PlatformFont("MS Sans Serif", -11));

  // Panes sit at x 8 and 288 and at y 8 and 304; each is 273 by 289, which leaves 7 pixels between
  // them.
  std::tie(TexAPnl, Label1, TexAImg) = MakePane(this, "TexAPnl", "Label1", "TexAImg", 8, 8,
                                                "Texture A", "Load Texture with Double Click");
  std::tie(TexBPnl, Label2, TexBImg) = MakePane(this, "TexBPnl", "Label2", "TexBImg", 288, 8,
                                                "Texture B", "Load Texture with Double Click");
  std::tie(WeightmapPnl, Label3, WeightmapImg) =
      MakePane(this, "WeightmapPnl", "Label3", "WeightmapImg", 8, 304, "Weightmap",
               "Load Weightmap Texture with Double Click");
  std::tie(CombPnl, Label4, CombImg) =
      MakePane(this, "CombPnl", "Label4", "CombImg", 288, 304, "Combined Texture",
               "Save Texture with Double Click");

  // The buttons' row at y 600 lies below the lower panes, which end at 304 + 289 = 593.
  Button1 = MakeButton(this, "Button1", 8, 600, 49, 21, "previous");
  Button2 = MakeButton(this, "Button2", 64, 600, 57, 21, "next");
  SetDefaultButton(Button2);

  Edit1 = new TEdit(this);
  PlaceControl(Edit1, "Edit1", 128, 600, 321, 21);
  Edit1->setReadOnly(true);
  SetControlColor(Edit1, cl3DLight);
  // Shown until FormCreate selects the first formula and OnFormulaChange writes its text.
  Edit1->setText("loaded image");

  Button3 = MakeButton(this, "Button3", 480, 599, 81, 26, "close");

  // Tab order: the four panes, then "previous", "next", "close", the box.
  QWidget::setTabOrder(TexAImg, TexBImg);
  QWidget::setTabOrder(TexBImg, WeightmapImg);
  QWidget::setTabOrder(WeightmapImg, CombImg);
  QWidget::setTabOrder(CombImg, Button1);
  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Button3);
  QWidget::setTabOrder(Button3, Edit1);

  TexAPopup = MakePopup(this, "TexAPopup", "Load Texture...");
  TexBPopup = MakePopup(this, "TexBPopup", "Load Texture...");
  WeightmapPopup = MakePopup(this, "WeightmapPopup", "Load Weightmap Texture...");
  CombPopup = MakePopup(this, "CombPopup", "Save Texture...");

  OpenPictureDialog1.Filter = kOpenFilter;
  SavePictureDialog1.Filter = kSaveFilter;
}

void TMainForm::WireEvents() {
  OnCreate = MethodEvent(this, &TMainForm::FormCreate);
  // The box shows the text of whatever formula the mixer now has selected.
  mixer_->OnFormulaChange = [this](TObject*) {
    Edit1->setText(QString::fromStdString(FormulaText(FormulaIndex())));
  };
  mixer_->OnWeightmapChange = [this](TObject*) { WeightmapImg->NotifyViewChanged(); };
  TexAImg->OnDblClick = MethodEvent(this, &TMainForm::TexAImgDblClick);
  TexBImg->OnDblClick = MethodEvent(this, &TMainForm::TexBImgDblClick);
  WeightmapImg->OnDblClick = MethodEvent(this, &TMainForm::WeightmapImgDblClick);
  CombImg->OnDblClick = MethodEvent(this, &TMainForm::CombImgDblClick);
  Button1->OnClick = MethodEvent(this, &TMainForm::Button1Click);
  // Escape closes the window while "previous", "next" or the box has the keyboard focus.
  Button1->OnKeyPress = MethodEvent(this, &TMainForm::FormKeyPress);
  Button2->OnClick = MethodEvent(this, &TMainForm::Button2Click);
  Button2->OnKeyPress = MethodEvent(this, &TMainForm::FormKeyPress);
  Edit1->OnKeyPress = MethodEvent(this, &TMainForm::FormKeyPress);
  Button3->OnClick = MethodEvent(this, &TMainForm::Button3Click);

  TexAImg->OnDropFile = MethodEvent(this, &TMainForm::TexAImgDropFile);
  TexBImg->OnDropFile = MethodEvent(this, &TMainForm::TexBImgDropFile);
  WeightmapImg->OnDropFile = MethodEvent(this, &TMainForm::WeightmapImgDropFile);

  // Pairs each pane with its menu; each menu's actions were made by MakePopup in a fixed order.
  const std::pair<TImage32*, QMenu*> panes[] = {
      {TexAImg, TexAPopup}, {TexBImg, TexBPopup}, {WeightmapImg, WeightmapPopup}, {CombImg, CombPopup}};
  for (const auto& [pane, menu] : panes) {
    pane->PopupMenu = menu;
    const QList<QAction*> items = menu->actions();
    // The first item calls the pane's own double-click handler, so the menu and a double-click run
    // the same code; for the combined pane that code is the save.
    OnChosen(items[0], this, [pane = pane] { pane->OnDblClick(pane); });
    OnChosen(items[1], this, [this, pane = pane] { ViewFullSize(pane); });
  }
}
