#pragma once

#include "pictures/canvas.h"
#include "pictures/metafile/metafile_format.h"
#include "base/rect.h"

// Plays a checked metafile onto Surface, its frame filling Rect, aliased.
// Raises EInvalidGraphic with kMetafileTooSlow once it has painted more
// than a fixed multiple of Surface's pixels.
void PaintMetafile(const TByteView& File, const TMetafileHeader& Header, const TCanvasSurface& Surface,
                   const TRect& Rect);
