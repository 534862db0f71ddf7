#pragma once

#include "pictures/metafile/metafile_device_context.h"

// The text records: a run set in the current font (faces and glyph
// outlines from metafile_fonts.h), placed by the text alignment around its
// reference point or the current position, turned by the font's
// escapement, with its opaque background, opaquing and clipping box,
// underline and strike-out, filled aliased in the text colour. Inside an
// open path the glyph outlines go into the path.
class TTextPainter {
public:
  explicit TTextPainter(TDeviceContext& Dc) : dc_(Dc) {}

  void TextOut(const TGdiText& Text);

private:
  TDeviceContext& dc_;
};
