#include "app/pane_files.h"

#include "pictures/clipboard.h"
#include "pictures/picture_content.h"

void ReadPicture(TBitmap32& Picture, const std::string& FileName) {
  ReadPictureFileOfAnyName(Picture, FileName);
}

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
  ReadPicture(picture, FileName);
  DrawPictureIntoPane(Pane, picture);
}

void PastePictureIntoPane(TBitmap32& Pane) {
  TBitmap32 picture;
  picture.Assign(Clipboard());
  DrawPictureIntoPane(Pane, picture);
}
