#pragma once

#include "pictures/canvas.h"
#include "pictures/metafile/metafile_format.h"
#include "base/rect.h"

// Plays a checked metafile onto Surface, its frame filling Rect, aliased.
void PaintMetafile(const TByteView& File, const TMetafileHeader& Header, const TCanvasSurface& Surface,
                   const TRect& Rect);
