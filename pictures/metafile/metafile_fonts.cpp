#include "pictures/metafile/metafile_fonts.h"

#include "pictures/metafile/metafile_symbol_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

// A face with what it is asked to carry. Faces live as long as the
// process: the font library owns them.
struct TFontFace {
  FT_Face Face = nullptr;
  bool Bold = false, Italic = false;  // the face's own style
  // The size the face is set to, in 26.6 pixels: setting a size runs the
  // font's own size program, so it is set only when it changes.
  mutable FT_F26Dot6 Width = 0, Height = 0;
};

namespace {

constexpr uint8_t SYMBOL_CHARSET = 2;
// A made-up italic leans this far right per unit of height; made-up bold
// strokes are this share of the em heavier.
constexpr double kObliqueSlant = 0.2;
constexpr double kEmboldenShare = 1.0 / 24;
enum : uint8_t { FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40 };

// Windows-1252's characters 0x80..0x9F; the rest of the set is Latin-1.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Lower(const std::u16string& Face) {
  std::string s;
  for (char16_t c : Face) s.push_back(c < 0x80 ? char(std::tolower(int(c))) : '?');
  return s;
}

std::string Utf8(const std::u16string& Text) {
  std::string s;
  for (char16_t c : Text) {
    if (c < 0x80) {
      s.push_back(char(c));
    } else if (c < 0x800) {
      s.push_back(char(0xC0 | (c >> 6)));
      s.push_back(char(0x80 | (c & 0x3F)));
    } else {
      s.push_back(char(0xE0 | (c >> 12)));
      s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      s.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return s;
}

const TSymbolFace* SymbolFace(const TGdiFont& Font) { return FindSymbolFace(Lower(Font.Face)); }

// The family fontconfig is asked for: the metric-compatible face of the
// common Windows faces, the face itself otherwise.
std::string FamilyFor(const TGdiFont& Font) {
  static const std::map<std::string, std::string> known = {
      {"arial", "Liberation Sans"},          {"helvetica", "Liberation Sans"},
      {"helv", "Liberation Sans"},           {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"}, {"swiss", "Liberation Sans"},
      {"system", "Liberation Sans"},         {"arial narrow", "Liberation Sans Narrow"},
      {"times new roman", "Liberation Serif"}, {"times", "Liberation Serif"},
      {"tms rmn", "Liberation Serif"},       {"ms serif", "Liberation Serif"},
      {"roman", "Liberation Serif"},         {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},        {"modern", "Liberation Mono"},
  };
  if (const TSymbolFace* symbol = SymbolFace(Font)) return symbol->Family;
  const std::string face = Lower(Font.Face);
  if (auto it = known.find(face); it != known.end()) return it->second;
  if (!Font.Face.empty()) return Utf8(Font.Face);
  switch (Font.PitchAndFamily & 0xF0) {
    case FF_ROMAN: return "Liberation Serif";
    case FF_MODERN: return "Liberation Mono";
    default: return "Liberation Sans";
  }
}

const char* GenericFor(uint8_t PitchAndFamily) {
  switch (PitchAndFamily & 0xF0) {
    case FF_ROMAN: return "serif";
    case FF_MODERN: return "monospace";
    case FF_SCRIPT: return "cursive";
    case FF_SWISS: return "sans-serif";
    default: return nullptr;
  }
}

struct TRequest {
  std::string Family;
  const char* Generic = nullptr;
  bool Bold = false, Italic = false;
};

// Families looked up by name before the rest fall back to the default.
constexpr size_t kMaxFamilies = 256;
constexpr size_t kMaxRememberedChars = 4096;

class TFontLibrary {
public:
  TFontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    config_ = FcInitLoadConfigAndFonts();
  }
  ~TFontLibrary() {
    for (auto& [key, candidates] : candidates_) {
      if (candidates.Sorted) FcFontSetDestroy(candidates.Sorted);
      if (candidates.Request) FcPatternDestroy(candidates.Request);
    }
    for (auto& [key, face] : faces_)
      if (face) FT_Done_Face(face->Face);
    if (library_) FT_Done_FreeType(library_);
    if (config_) FcConfigDestroy(config_);
  }
  TFontLibrary(const TFontLibrary&) = delete;
  TFontLibrary& operator=(const TFontLibrary&) = delete;

  // The face fontconfig matches best to the request; null when there is
  // none.
  const TFontFace* Match(const TRequest& Request) { return Candidates(Request).Faces.empty() ? nullptr : Face(Request, 0); }

  // The first face in fontconfig's order of preference for the request
  // that has character C; null when none has it.
  const TFontFace* Fallback(const TRequest& Request, char32_t C) {
    TCandidates& candidates = Candidates(Request);
    if (auto it = candidates.ByChar.find(C); it != candidates.ByChar.end()) return it->second;
    const TFontFace* found = nullptr;
    for (size_t i = 0; i < candidates.Faces.size() && found == nullptr; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(candidates.Faces[i], FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, C))
        found = Face(Request, i);
    }
    // Remembered up to a bound, so that text of every character there is
    // does not grow the cache without end.
    if (candidates.ByChar.size() < kMaxRememberedChars) candidates.ByChar[C] = found;
    return found;
  }

private:
  // fontconfig's faces for a request, best first, and the faces opened
  // from them.
  struct TCandidates {
    FcPattern* Request = nullptr;
    FcFontSet* Sorted = nullptr;
    std::vector<FcPattern*> Faces;
    std::map<size_t, const TFontFace*> Opened;
    std::map<char32_t, const TFontFace*> ByChar;
  };

  TCandidates& Candidates(const TRequest& Asked) {
    // Each new family costs fontconfig a sort of every face; a file that
    // names more families than any real one gets the default for the rest.
    TRequest Request = Asked;
    if (candidates_.size() >= kMaxFamilies &&
        candidates_.count(std::make_tuple(Request.Family, std::string(Request.Generic ? Request.Generic : ""),
                                          Request.Bold, Request.Italic)) == 0)
      Request = {"Liberation Sans", nullptr, Asked.Bold, Asked.Italic};
    const auto key = std::make_tuple(Request.Family, std::string(Request.Generic ? Request.Generic : ""),
                                     Request.Bold, Request.Italic);
    if (auto it = candidates_.find(key); it != candidates_.end()) return it->second;
    TCandidates& candidates = candidates_[key];
    if (library_ == nullptr || config_ == nullptr) return candidates;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Request.Family.c_str()));
    if (Request.Generic) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Request.Generic));
    FcPatternAddInteger(pattern, FC_WEIGHT, Request.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, Request.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The sorted set is kept for the life of the process, as the faces are.
    FcFontSet* set = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    candidates.Request = pattern;
    candidates.Sorted = set;
    if (set != nullptr) candidates.Faces.assign(set->fonts, set->fonts + set->nfont);
    return candidates;
  }

  const TFontFace* Face(const TRequest& Request, size_t Index) {
    TCandidates& candidates = Candidates(Request);
    if (auto it = candidates.Opened.find(Index); it != candidates.Opened.end()) return it->second;
    // The sorted set holds what fontconfig knows of each face; the
    // request's own properties are added for opening it.
    FcPattern* match = FcFontRenderPrepare(config_, candidates.Request, candidates.Faces[Index]);
    if (match == nullptr) return candidates.Opened[Index] = nullptr;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    const TFontFace* face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      face = Open(reinterpret_cast<const char*>(file), index, weight >= FC_WEIGHT_DEMIBOLD, slant != FC_SLANT_ROMAN);
    }
    FcPatternDestroy(match);
    return candidates.Opened[Index] = face;
  }

  const TFontFace* Open(const std::string& File, int Index, bool Bold, bool Italic) {
    const auto key = std::make_pair(File, Index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
    auto face = std::make_unique<TFontFace>();
    if (FT_New_Face(library_, File.c_str(), Index, &face->Face) != 0 || !FT_IS_SCALABLE(face->Face)) {
      faces_[key] = nullptr;
      return nullptr;
    }
    FT_Select_Charmap(face->Face, FT_ENCODING_UNICODE);
    face->Bold = Bold;
    face->Italic = Italic;
    return (faces_[key] = std::move(face)).get();
  }

  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> faces_;
  std::map<std::tuple<std::string, std::string, bool, bool>, TCandidates> candidates_;
};

TFontLibrary& Library() {
  static TFontLibrary library;
  return library;
}

// FreeType's faces and fontconfig's sets are shared by every picture; one
// lock keeps two pictures drawn at once from working on a face together.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

struct TOutlineBuilder {
  QPainterPath Path;
  double Scale;
  QPointF At(const FT_Vector* V) const { return {double(V->x) * Scale, -double(V->y) * Scale}; }
};

QPainterPath Outline(FT_Outline& Source, double Scale) {
  static const FT_Outline_Funcs funcs = {
      [](const FT_Vector* To, void* User) {
        auto* b = static_cast<TOutlineBuilder*>(User);
        b->Path.closeSubpath();
        b->Path.moveTo(b->At(To));
        return 0;
      },
      [](const FT_Vector* To, void* User) {
        auto* b = static_cast<TOutlineBuilder*>(User);
        b->Path.lineTo(b->At(To));
        return 0;
      },
      [](const FT_Vector* Control, const FT_Vector* To, void* User) {
        auto* b = static_cast<TOutlineBuilder*>(User);
        b->Path.quadTo(b->At(Control), b->At(To));
        return 0;
      },
      [](const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
        auto* b = static_cast<TOutlineBuilder*>(User);
        b->Path.cubicTo(b->At(C1), b->At(C2), b->At(To));
        return 0;
      },
      0, 0};
  TOutlineBuilder builder{QPainterPath(), Scale};
  FT_Outline_Decompose(&Source, &funcs, &builder);
  builder.Path.closeSubpath();
  builder.Path.setFillRule(Qt::WindingFill);
  return builder.Path;
}

// The code page of a character set; null for Windows-1252, which also
// stands in for character sets without one here.
const char* CodePage(uint8_t CharSet) {
  switch (CharSet) {
    case 77: return "macintosh";
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "IBM437";
    default: return nullptr;
  }
}

// The characters of a run as Unicode, one slot per unit of the record: a
// character that takes several units (a surrogate pair, a double-byte
// character) sits in its first unit's slot and the others hold 0, so that
// the record's advances, one per unit, still line up.
std::vector<char32_t> Decode(const std::u16string& Units, bool Wide, const TSymbolCodes* Symbol, uint8_t CharSet) {
  std::vector<char32_t> codes(Units.size(), 0);
  if (Symbol) {
    // Symbol text comes as the face's own codes, also in wide text (in the
    // private area at 0xF000).
    for (size_t i = 0; i < Units.size(); ++i) {
      const char16_t u = Units[i];
      const char16_t code = u >= 0xF020 && u <= 0xF0FF ? u - 0xF000 : u;
      codes[i] = code >= 0x20 && code <= 0xFF && (*Symbol)[code - 0x20] ? (*Symbol)[code - 0x20] : code;
    }
    return codes;
  }
  if (Wide) {
    for (size_t i = 0; i < Units.size(); ++i) {
      const char16_t u = Units[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
        codes[i] = 0x10000 + (char32_t(u - 0xD800) << 10) + (Units[i + 1] - 0xDC00);
        ++i;
      } else {
        codes[i] = u;
      }
    }
    return codes;
  }
  const char* page = CodePage(CharSet);
  QStringDecoder decoder(page ? page : "windows-1252");
  if (!decoder.isValid()) {
    for (size_t i = 0; i < Units.size(); ++i)
      codes[i] = Units[i] >= 0x80 && Units[i] <= 0x9F ? kWindows1252[Units[i] - 0x80] : Units[i];
    return codes;
  }
  size_t first = 0;
  for (size_t i = 0; i < Units.size(); ++i) {
    const char byte = char(Units[i]);
    const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
    if (decoded.isEmpty()) continue;  // a lead byte; its character comes with the next
    const uint code = decoded.size() > 1 && decoded.at(0).isHighSurrogate()
                          ? QChar::surrogateToUcs4(decoded.at(0), decoded.at(1))
                          : decoded.at(0).unicode();
    codes[first] = code;
    first = i + 1;
  }
  return codes;
}

}  // namespace

TTextLayout LayOutText(const TGdiFont& Font, const std::u16string& Chars, bool Wide) {
  TTextLayout layout;
  layout.Glyphs.resize(Chars.size());
  layout.Sources.resize(Chars.size());
  layout.Advances.assign(Chars.size(), 0.0);
  const bool bold = Font.Weight >= 600;
  // Narrow text of the symbol character set in a face of no table of its
  // own is read as Symbol's.
  const TSymbolFace* symbolFace = SymbolFace(Font);
  const TSymbolCodes* symbol = symbolFace                                  ? symbolFace->Codes
                               : !Wide && Font.CharSet == SYMBOL_CHARSET ? &SymbolCodes()
                                                                         : nullptr;
  const TRequest request{FamilyFor(Font), GenericFor(Font.PitchAndFamily), bold, Font.Italic};
  const std::lock_guard lock(LibraryLock());
  TFontLibrary& library = Library();
  const TFontFace* primary = library.Match(request);
  if (primary == nullptr) return layout;

  const FT_Face p = primary->Face;
  const double unitsPerEm = p->units_per_EM > 0 ? p->units_per_EM : 2048;
  double ascent = p->ascender, descent = -p->descender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(p, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) layout.AverageWidth = os2->xAvgCharWidth / unitsPerEm;
    if (os2->yStrikeoutSize > 0) {
      layout.StrikeOutThickness = os2->yStrikeoutSize / unitsPerEm;
      layout.StrikeOutPosition = os2->yStrikeoutPosition / unitsPerEm;
    }
  }
  layout.Ascent = ascent / unitsPerEm;
  layout.Descent = descent / unitsPerEm;
  if (p->underline_thickness > 0) {
    layout.UnderlineThickness = p->underline_thickness / unitsPerEm;
    layout.UnderlinePosition = -p->underline_position / unitsPerEm;
  }
  // Some faces put their underline's top on the baseline, where it runs
  // into the letters' feet and reads as part of them; such a line goes
  // down to half the cell's descent, where the common faces have it.
  const double underlineTop = layout.UnderlinePosition - layout.UnderlineThickness / 2;
  if (underlineTop < layout.Descent / 2) layout.UnderlinePosition += layout.Descent / 2 - underlineTop;

  const std::vector<char32_t> codes = Decode(Chars, Wide, symbol, Font.CharSet);
  for (size_t i = 0; i < Chars.size(); ++i) {
    const char32_t c = codes[i];
    if (c == 0) continue;
    const TFontFace* face = primary;
    FT_UInt index = FT_Get_Char_Index(face->Face, c);
    if (index == 0 && c > 0x20) {
      if (const TFontFace* other = library.Fallback(request, c)) {
        face = other;
        index = FT_Get_Char_Index(face->Face, c);
      }
    }
    FT_Face f = face->Face;
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
    const double scale = 1.0 / (f->units_per_EM > 0 ? f->units_per_EM : 2048);
    // Styles the face lacks are made up: heavier strokes, a slant.
    const TGlyphSource source{face, index, bold && !face->Bold, Font.Italic && !face->Italic};
    if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (source.Embolden) FT_Outline_Embolden(&f->glyph->outline, f->units_per_EM / 24);
      QPainterPath glyph = Outline(f->glyph->outline, scale);
      if (source.Oblique) glyph = QTransform(1, 0, -kObliqueSlant, 1, 0, 0).map(glyph);
      layout.Glyphs[i] = glyph;
      layout.Sources[i] = source;
    }
    layout.Advances[i] = double(f->glyph->advance.x) * scale + (source.Embolden ? kEmboldenShare : 0);
  }
  return layout;
}

namespace {

// A 2 x 2 matrix with entries of nothing but 0 and +-1, one in each row
// and column, keeps the pixel grid: the quarter turns and mirrors.
bool KeepsPixelGrid(const FT_Matrix& M) {
  const auto unit = [](FT_Fixed V) { return std::abs(std::abs(V) - 0x10000) <= 4; };
  const auto zero = [](FT_Fixed V) { return std::abs(V) <= 4; };
  return (unit(M.xx) && zero(M.xy) && zero(M.yx) && unit(M.yy)) ||
         (zero(M.xx) && unit(M.xy) && unit(M.yx) && zero(M.yy));
}

FT_Fixed Fixed(double V) { return FT_Fixed(std::lround(V * 65536)); }

// The face hinted at the size EmToCanvas gives an em; false when FreeType
// refuses it. The library's lock is held.
bool SetSize(const TFontFace& Face, const QTransform& EmToCanvas) {
  const double sx = std::hypot(EmToCanvas.m11(), EmToCanvas.m12());
  const double sy = std::hypot(EmToCanvas.m21(), EmToCanvas.m22());
  const FT_F26Dot6 width = FT_F26Dot6(std::lround(sx * 64)), height = FT_F26Dot6(std::lround(sy * 64));
  if (width < 64 || height < 64) return false;
  if (Face.Width != width || Face.Height != height) {
    if (FT_Set_Char_Size(Face.Face, width, height, 72, 72) != 0) {
      Face.Width = Face.Height = 0;
      return false;
    }
    Face.Width = width;
    Face.Height = height;
  }
  return true;
}

// Grey glyphs are fitted by FreeType's hinter: the fonts' own instructions,
// as FreeType runs them for grey-scale, fit heights alone and leave thin
// stems smeared grey over two columns at small sizes.
FT_Int32 LoadTarget(bool Grey) { return Grey ? FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT : FT_LOAD_TARGET_MONO; }

}  // namespace

std::optional<THintedAdvance> HintedAdvance(const TGlyphSource& Source, const QTransform& EmToCanvas, bool Grey) {
  if (Source.Face == nullptr) return std::nullopt;
  const std::lock_guard lock(LibraryLock());
  if (!SetSize(*Source.Face, EmToCanvas)) return std::nullopt;
  FT_Face f = Source.Face->Face;
  if (FT_Load_Glyph(f, Source.Index, FT_LOAD_NO_BITMAP | LoadTarget(Grey)) != 0) return std::nullopt;
  const double emboldened = Source.Embolden ? std::hypot(EmToCanvas.m21(), EmToCanvas.m22()) * kEmboldenShare : 0;
  THintedAdvance hinted;
  hinted.Advance = std::round(double(f->glyph->advance.x) / 64 + emboldened);
  hinted.LeftShift = double(f->glyph->lsb_delta) / 64;
  hinted.RightShift = double(f->glyph->rsb_delta) / 64;
  return hinted;
}

TGlyphCoverage RenderGlyph(const TGlyphSource& Source, const QTransform& EmToCanvas, const QPointF& Origin,
                           bool Grey) {
  TGlyphCoverage coverage;
  if (Source.Face == nullptr) return coverage;
  const std::lock_guard lock(LibraryLock());
  const TFontFace& face = *Source.Face;
  FT_Face f = face.Face;
  // The face is hinted at the em's size along the glyph's own x and y on
  // the canvas; what is left of the mapping is its turn.
  if (!SetSize(face, EmToCanvas)) return coverage;
  const double sx = std::hypot(EmToCanvas.m11(), EmToCanvas.m12());
  const double sy = std::hypot(EmToCanvas.m21(), EmToCanvas.m22());
  // FreeType's y goes up, the canvas's down.
  FT_Matrix turn{Fixed(EmToCanvas.m11() / sx), Fixed(-EmToCanvas.m21() / sy), Fixed(-EmToCanvas.m12() / sx),
                 Fixed(EmToCanvas.m22() / sy)};
  const bool onGrid = KeepsPixelGrid(turn);
  if (Source.Oblique) {
    // The slant is the glyph's own, so it comes before the turn.
    FT_Matrix slant{0x10000, Fixed(kObliqueSlant * sx / sy), 0, 0x10000};
    FT_Matrix_Multiply(&turn, &slant);
    turn = slant;
  }
  // Hinted glyphs of upright text start on a whole pixel, as the hints
  // expect; turned ones keep the origin's fraction.
  const double left = onGrid ? std::floor(Origin.x() + 0.5) : std::floor(Origin.x());
  const double top = onGrid ? std::floor(Origin.y() + 0.5) : std::floor(Origin.y());
  FT_Vector delta{onGrid ? 0 : FT_Pos(std::lround((Origin.x() - left) * 64)),
                  onGrid ? 0 : -FT_Pos(std::lround((Origin.y() - top) * 64))};
  FT_Set_Transform(f, &turn, &delta);
  const bool loaded = FT_Load_Glyph(f, Source.Index, FT_LOAD_NO_BITMAP | LoadTarget(Grey)) == 0;
  FT_Set_Transform(f, nullptr, nullptr);
  if (!loaded || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return coverage;
  if (Source.Embolden) FT_Outline_Embolden(&f->glyph->outline, FT_Pos(std::lround(sy * 64 * kEmboldenShare)));
  if (FT_Render_Glyph(f->glyph, Grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return coverage;

  const FT_Bitmap& bitmap = f->glyph->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return coverage;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return coverage;
  coverage.Left = int32_t(left) + f->glyph->bitmap_left;
  coverage.Top = int32_t(top) - f->glyph->bitmap_top;
  coverage.Width = int32_t(bitmap.width);
  coverage.Height = int32_t(bitmap.rows);
  coverage.Values.resize(size_t(bitmap.width) * bitmap.rows);
  const int grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    // A negative pitch means the rows are stored bottom first.
    const unsigned char* row = bitmap.pitch >= 0 ? bitmap.buffer + size_t(y) * size_t(bitmap.pitch)
                                                 : bitmap.buffer + size_t(bitmap.rows - 1 - y) * size_t(-bitmap.pitch);
    uint8_t* out = coverage.Values.data() + size_t(y) * bitmap.width;
    for (unsigned x = 0; x < bitmap.width; ++x)
      out[x] = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                       : uint8_t(row[x] * 255 / grays);
  }
  return coverage;
}
