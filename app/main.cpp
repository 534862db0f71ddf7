#include "app/main_form.h"
#include "app/safe_write.h"
#include "app/window_options.h"
#include "pictures/picture_layer.h"
#include "ui/application.h"

#include <iostream>

int main(int argc, char** argv) {
  if (const std::optional<int> status = RunWindowOptions(argc, argv, std::cout)) return *status;
  InstallPictureLayer();
  IgnoreFileSizeSignal();
  // The window's class (WM_CLASS on X11), which the desktop entry names as
  // StartupWMClass, and the desktop entry itself (the app id on Wayland, and
  // so the icon): a dock ties the window to its launcher by these.
  QCoreApplication::setApplicationName(QUORVANE_WINDOW_CLASS);
  QGuiApplication::setDesktopFileName(QUORVANE_DESKTOP_ID);
  TApplication application(argc, argv);
  application.CreateForm(MainForm);
  return application.Run();
}
