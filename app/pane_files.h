#pragma once

// Reading a picture file into a pane's bitmap.

#include "raster/bitmap/bitmap32.h"

#include <string>

// Draws Picture into Pane at Pane's size with Picture's draw mode and
// stretch filter (a picture as read has dmOpaque and sfNearest, so every
// pixel is replaced, alpha included). An empty Pane takes the picture at the
// picture's own size; an empty Picture draws nothing.
void DrawPictureIntoPane(TBitmap32& Pane, TBitmap32& Picture);

// Reads FileName and draws it into Pane as above. When the file cannot be
// read the error passes on and Pane stays as it was.
void LoadPictureIntoPane(TBitmap32& Pane, const std::string& FileName);
