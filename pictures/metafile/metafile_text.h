#pragma once

#include "pictures/metafile/metafile_device_context.h"

#include <optional>

// The text records: a run set in the current font (faces, glyph outlines
// and glyph sources from metafile_fonts.h), placed by the text alignment
// around its reference point or the current position, its characters
// moved by the record's advances (pairs of them with ETO_PDY), turned by
// the font's escapement, with its opaque background, opaquing and
// clipping box, underline and strike-out. Glyphs are rendered hinted at
// their size on the canvas and blended in the text colour: grey-scale
// anti-aliased, or aliased where the font's quality asks for it (draft,
// non-antialiased). Inside an open path the glyph outlines go into the
// path.
class TTextPainter {
public:
  explicit TTextPainter(TDeviceContext& Dc) : dc_(Dc) {}

  void TextOut(const TGdiText& Text);

private:
  TDeviceContext& dc_;
  // Where the last run that moved the current position on left it, and
  // how far hinting moved its last character's right edge there.
  std::optional<TGdiPoint> runEnd_;
  double runEndShift_ = 0;
};
