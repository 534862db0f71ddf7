#pragma once

#include <cstdint>
#include <string>

class TBitmap32;

// A picture file made small for a preview in a BoxWidth x BoxHeight box
// (the open dialog's): the file read as the picture loader reads it (the
// same reader, the same colours and alpha), except where the reader can
// give a smaller picture for a fraction of the work, as a JPEG does from
// its camera thumbnail or libjpeg's reduced decode. What it gives is never
// smaller than the picture fitted into the box, and may be larger: the
// caller scales it into the box. An empty picture gives an empty Preview.
// Raises as ReadPictureFile does.
void ReadPicturePreview(const std::string& FileName, int32_t BoxWidth, int32_t BoxHeight,
                        TBitmap32& Preview);
