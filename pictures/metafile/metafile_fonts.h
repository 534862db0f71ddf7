#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A face the font library opened; it lives as long as the process.
struct TFontFace;

// Where a character's glyph comes from: the face that has it, its index
// there, and the styles the face lacks and that are made up for it.
struct TGlyphSource {
  const TFontFace* Face = nullptr;
  uint32_t Index = 0;
  bool Embolden = false;
  bool Oblique = false;
};

// A run of text set in a metafile's font, in units of the font's em (the
// character height) with y going down and the first character's origin on
// the baseline at 0. Faces come from fontconfig: the common Windows faces
// map to metric-compatible ones, others fall back by fontconfig's rules, and
// a character the face lacks comes from a face that has it. The symbol
// faces (Symbol, MT Extra, Wingdings, Webdings) have their codes read as the
// Unicode characters they show, drawn from faces that have those.
struct TTextLayout {
  std::vector<QPainterPath> Glyphs;  // each at its own origin, unhinted
  std::vector<TGlyphSource> Sources;  // one per character; no face: nothing to draw
  std::vector<double> Advances;      // one per character of the run
  // The cell's extent above and below the baseline, as the character cell
  // of a cell height counts it.
  double Ascent = 0.8;
  double Descent = 0.2;
  double AverageWidth = 0.5;
  double UnderlinePosition = 0.1;  // the line's middle below the baseline
  double UnderlineThickness = 0.05;
  double StrikeOutPosition = 0.25;  // above the baseline
  double StrikeOutThickness = 0.05;
};

// Chars as a record holds them: wide ones are UTF-16, narrow ones bytes of
// Font's character set.
TTextLayout LayOutText(const TGdiFont& Font, const std::u16string& Chars, bool Wide);

// A glyph rendered for the canvas: Width x Height coverage values, top row
// first, 0 where the glyph leaves a pixel alone and 255 where it covers it
// fully; (Left, Top) is the canvas pixel of the first value.
struct TGlyphCoverage {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Values;
};

// A glyph's advance hinted as RenderGlyph hints it, in whole canvas pixels
// along its baseline, and how far hinting moved its left and its right
// side bearing's edge (in pixels, hinted less unhinted). Set one after the
// other by whole hinted advances alone, letters drift by these shifts into
// their neighbours or away from them; the run moves a pen on by a pixel
// where a pair's shifts differ by more than half of one.
struct THintedAdvance {
  double Advance = 0;
  double LeftShift = 0, RightShift = 0;
};

// Source's hinted advance; none when FreeType cannot load it.
std::optional<THintedAdvance> HintedAdvance(const TGlyphSource& Source, const QTransform& EmToCanvas, bool Grey);

// Renders Source hinted at the size and turn that EmToCanvas (its linear
// part: the em square, y down, to canvas pixels) gives it, with its origin
// at Origin on the canvas. Grey: anti-aliased coverage, the outline fitted
// by FreeType's own hinter, which puts stems and their edges on whole
// pixels both ways, so that small text keeps crisp, dark stems; otherwise
// only 0 and 255, hinted by the font's own instructions for black and
// white. Upright text (or text turned by quarter turns) has its origin put on
// a whole pixel, as hinting needs; other text keeps the exact origin.
// Empty when the glyph has no pixels.
TGlyphCoverage RenderGlyph(const TGlyphSource& Source, const QTransform& EmToCanvas, const QPointF& Origin, bool Grey);
