#include "app/main_form.h"
#include "app/safe_write.h"
#include "pictures/picture_layer.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  InstallPictureLayer();
  IgnoreFileSizeSignal();
  TApplication application(argc, argv);
  // Ties the window to its installed desktop entry (and so its icon).
  QGuiApplication::setDesktopFileName("org.quorvane.quorvane");
  application.CreateForm(MainForm);
  return application.Run();
}
