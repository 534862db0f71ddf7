#pragma once

// Reading a picture file, or the clipboard's picture, into a pane's bitmap.

#include "raster/bitmap/bitmap32.h"

#include <functional>
#include <string>

// Reads the picture file FileName into Picture, which takes the picture's own
// size and content; raises as TBitmap32::ReadPictureFile does.
using TPictureReader = std::function<void(TBitmap32& Picture, const std::string& FileName)>;

// The reader of the picture files: TBitmap32::ReadPictureFile.
void ReadPicture(TBitmap32& Picture, const std::string& FileName);

// Draws Picture into Pane at Pane's size with Picture's draw mode and
// stretch filter (a picture as read has dmOpaque and sfNearest, so every
// pixel is replaced, alpha included). An empty Pane takes the picture at the
// picture's own size; an empty Picture draws nothing.
void DrawPictureIntoPane(TBitmap32& Pane, TBitmap32& Picture);

// Reads FileName and draws it into Pane as above; a file whose name has no
// extension is read by its content. When the file cannot be read the error
// passes on and Pane stays as it was.
void LoadPictureIntoPane(TBitmap32& Pane, const std::string& FileName);

// Draws the clipboard's picture, made opaque, into Pane as above. When the
// clipboard holds no picture the error (EClipboardError) passes on and Pane
// stays as it was.
void PastePictureIntoPane(TBitmap32& Pane);
