#include "pictures/metafile/metafile_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint8_t SYMBOL_CHARSET = 2;
enum : uint8_t { FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40 };

// The Symbol face's characters 0x20..0xFF as Unicode; 0 where it has none.
constexpr char16_t kSymbol[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039,
    0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6,
    0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3,
    0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E,
    0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
    0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80..0x9F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0..
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260,
    0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205,
    0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA,
    0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA, 0,      0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5,
    0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};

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

bool IsSymbolFace(const TGdiFont& Font) { return Lower(Font.Face) == "symbol"; }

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
      {"symbol", "DejaVu Serif"},
  };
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

// A face with what it is asked to carry. Faces live as long as the
// process: the cache below owns them.
struct TFace {
  FT_Face Face = nullptr;
  bool Bold = false, Italic = false;  // the face's own style
};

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
  const TFace* Match(const TRequest& Request) { return Candidates(Request).Faces.empty() ? nullptr : Face(Request, 0); }

  // The first face in fontconfig's order of preference for the request
  // that has character C; null when none has it.
  const TFace* Fallback(const TRequest& Request, char32_t C) {
    TCandidates& candidates = Candidates(Request);
    if (auto it = candidates.ByChar.find(C); it != candidates.ByChar.end()) return it->second;
    const TFace* found = nullptr;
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
    std::map<size_t, const TFace*> Opened;
    std::map<char32_t, const TFace*> ByChar;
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

  const TFace* Face(const TRequest& Request, size_t Index) {
    TCandidates& candidates = Candidates(Request);
    if (auto it = candidates.Opened.find(Index); it != candidates.Opened.end()) return it->second;
    // The sorted set holds what fontconfig knows of each face; the
    // request's own properties are added for opening it.
    FcPattern* match = FcFontRenderPrepare(config_, candidates.Request, candidates.Faces[Index]);
    if (match == nullptr) return candidates.Opened[Index] = nullptr;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    const TFace* face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      face = Open(reinterpret_cast<const char*>(file), index, weight >= FC_WEIGHT_DEMIBOLD, slant != FC_SLANT_ROMAN);
    }
    FcPatternDestroy(match);
    return candidates.Opened[Index] = face;
  }

  const TFace* Open(const std::string& File, int Index, bool Bold, bool Italic) {
    const auto key = std::make_pair(File, Index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
    auto face = std::make_unique<TFace>();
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
  std::map<std::pair<std::string, int>, std::unique_ptr<TFace>> faces_;
  std::map<std::tuple<std::string, std::string, bool, bool>, TCandidates> candidates_;
};

TFontLibrary& Library() {
  static TFontLibrary library;
  return library;
}

// The library, its maps and its faces (whose glyph slot each load rewrites)
// serve one text run at a time, whichever thread reads a picture.
std::mutex libraryMutex;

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
std::vector<char32_t> Decode(const std::u16string& Units, bool Wide, bool Symbol, uint8_t CharSet) {
  std::vector<char32_t> codes(Units.size(), 0);
  if (Symbol) {
    // Symbol text comes as the face's own codes, also in wide text (in the
    // private area at 0xF000).
    for (size_t i = 0; i < Units.size(); ++i) {
      const char16_t u = Units[i];
      const char16_t code = u >= 0xF020 && u <= 0xF0FF ? u - 0xF000 : u;
      codes[i] = code >= 0x20 && code <= 0xFF && kSymbol[code - 0x20] ? kSymbol[code - 0x20] : code;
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
  layout.Advances.assign(Chars.size(), 0.0);
  const bool bold = Font.Weight >= 600;
  const bool symbol = IsSymbolFace(Font) || (!Wide && Font.CharSet == SYMBOL_CHARSET);
  const TRequest request{FamilyFor(Font), GenericFor(Font.PitchAndFamily), bold, Font.Italic};
  const std::lock_guard lock(libraryMutex);
  TFontLibrary& library = Library();
  const TFace* primary = library.Match(request);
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

  const std::vector<char32_t> codes = Decode(Chars, Wide, symbol, Font.CharSet);
  for (size_t i = 0; i < Chars.size(); ++i) {
    const char32_t c = codes[i];
    if (c == 0) continue;
    const TFace* face = primary;
    FT_UInt index = FT_Get_Char_Index(face->Face, c);
    if (index == 0 && c > 0x20) {
      if (const TFace* other = library.Fallback(request, c)) {
        face = other;
        index = FT_Get_Char_Index(face->Face, c);
      }
    }
    FT_Face f = face->Face;
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
    const double scale = 1.0 / (f->units_per_EM > 0 ? f->units_per_EM : 2048);
    if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Styles the face lacks are made up: heavier strokes, a slant.
      if (bold && !face->Bold) FT_Outline_Embolden(&f->glyph->outline, f->units_per_EM / 24);
      QPainterPath glyph = Outline(f->glyph->outline, scale);
      if (Font.Italic && !face->Italic) glyph = QTransform(1, 0, -0.2, 1, 0, 0).map(glyph);
      layout.Glyphs[i] = glyph;
    }
    layout.Advances[i] = double(f->glyph->advance.x) * scale + (bold && !face->Bold ? 1.0 / 24 : 0);
  }
  return layout;
}
