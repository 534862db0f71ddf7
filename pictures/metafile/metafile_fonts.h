#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <QPainterPath>

#include <string>
#include <vector>

// A run of text set in a metafile's font, in units of the font's em (the
// character height) with y going down and the first character's origin on
// the baseline at 0. Faces come from fontconfig: the common Windows faces
// map to metric-compatible ones, others fall back by fontconfig's rules, and
// a character the face lacks comes from a face that has it.
struct TTextLayout {
  std::vector<QPainterPath> Glyphs;  // each at its own origin
  std::vector<double> Advances;      // one per character of the run
  // The cell's extent above and below the baseline, as the character cell
  // of a cell height counts it.
  double Ascent = 0.8;
  double Descent = 0.2;
  double AverageWidth = 0.5;
  double UnderlinePosition = 0.1;  // below the baseline
  double UnderlineThickness = 0.05;
  double StrikeOutPosition = 0.25;  // above the baseline
  double StrikeOutThickness = 0.05;
};

// Chars as a record holds them: wide ones are UTF-16, narrow ones bytes of
// Font's character set.
TTextLayout LayOutText(const TGdiFont& Font, const std::u16string& Chars, bool Wide);
