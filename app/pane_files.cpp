/*
 * Loading reads into a local bitmap first, so a failed read throws before Pane is touched and only
 * a complete picture reaches DrawPictureIntoPane.
 */
#include "app/pane_files.h"

void DrawPictureIntoPane(TBitmap32& Pane, TBitmap32& Picture) {
  if (Pane.IsEmpty()) {
    Pane.Assign(&Picture);
    return;
  }
  if (Picture.IsEmpty()) return;
  Picture.DrawInto(&Pane, Pane.FullRect());
}

void LoadPictureIntoPane(TBitmap32& Pane, const std::string& FileName) {
  TBitmap32 picture;
  picture.ReadPictureFile(FileName);
  DrawPictureIntoPane(Pane, picture);
}
