#pragma once

// What the conversions of convert.cpp offer beyond the raster core's picture
// link: a bitmap filled from a picture already loaded, so that a caller can
// still ask the picture's graphic what its reader found (Warnings).

class TBitmap32;
class TPicture;

// Bitmap takes the picture that Picture holds, as ReadPictureFile does once
// it has loaded the file: a platform bitmap gives up its pixels rather than
// being copied, a graphic that decodes itself (a JPEG) decodes straight into
// the bitmap, any other is assigned. Picture keeps its graphic, which may be
// left without its pixels. Raises as ReadPictureFile does after the load.
void TakePicture(TBitmap32& Bitmap, TPicture& Picture);
