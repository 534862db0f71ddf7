#include "pictures/metafile/metafile_fonts.h"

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

// The symbol faces' characters 0x20..0xFF as Unicode; 0 where the face
// has none.
using TSymbolCodes = std::array<char32_t, 224>;

// Symbol: Greek letters and mathematical signs.
constexpr TSymbolCodes kSymbol = {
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

// Wingdings: pictographs, ornaments, arrows and circled numbers.
constexpr TSymbolCodes kWingdings = {
    0x0020,  0x1F589, 0x2702,  0x2701,  0x1F453, 0x1F56D, 0x1F56E, 0x1F56F, 0x1F57F, 0x2706,  0x1F582, 0x1F583,
    0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED, 0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B,  0x1F5AE,
    0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707,  0x270D,  0x1F58E, 0x270C,  0x1F44C, 0x1F44D,
    0x1F44E, 0x261C,  0x261E,  0x261D,  0x261F,  0x1F590, 0x263A,  0x1F610, 0x2639,  0x1F4A3, 0x2620,  0x1F3F3,
    0x1F3F1, 0x2708,  0x263C,  0x1F4A7, 0x2744,  0x1F546, 0x271E,  0x1F548, 0x2720,  0x2721,  0x262A,  0x262F,
    0x0950,  0x2638,  0x2648,  0x2649,  0x264A,  0x264B,  0x264C,  0x264D,  0x264E,  0x264F,  0x2650,  0x2651,
    0x2652,  0x2653,  0x1F670, 0x1F675, 0x25CF,  0x1F53E, 0x25A0,  0x25A1,  0x1F790, 0x2751,  0x2752,  0x2B27,
    0x29EB,  0x25C6,  0x2756,  0x2B25,  0x2327,  0x2BB9,  0x2318,  0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677, 0,
    // 0x80..
    0x24EA,  0x2460,  0x2461,  0x2462,  0x2463,  0x2464,  0x2465,  0x2466,  0x2467,  0x2468,  0x2469,  0x24FF,
    0x2776,  0x2777,  0x2778,  0x2779,  0x277A,  0x277B,  0x277C,  0x277D,  0x277E,  0x277F,  0x1F662, 0x1F660,
    0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7,  0x2022,  0x25AA,  0x26AA,  0x1F786, 0x1F788,
    0x25C9,  0x25CE,  0x1F53F, 0x25AA,  0x25FB,  0x1F7C2, 0x2726,  0x2605,  0x2736,  0x2734,  0x2739,  0x2735,
    0x2BD0,  0x2316,  0x27E1,  0x2311,  0x2BD1,  0x272A,  0x2730,  0x1F550, 0x1F551, 0x1F552, 0x1F553, 0x1F554,
    0x1F555, 0x1F556, 0x1F557, 0x1F558, 0x1F559, 0x1F55A, 0x1F55B, 0x2BB0,  0x2BB1,  0x2BB2,  0x2BB3,  0x2BB4,
    0x2BB5,  0x2BB6,  0x2BB7,  0,       0,       0,       0,       0,       0,       0,       0,       0,
    0,       0x232B,  0x2326,  0x2B98,  0x2B9A,  0x2B99,  0x2B9B,  0x2B88,  0x2B8A,  0x2B89,  0x2B8B,  0x1F868,
    0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878, 0x1F87A, 0x1F879, 0x1F87B, 0x1F87C,
    0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,  0x21E8,  0x21E7,  0x21E9,  0x2B04,  0x21F3,  0x2B00,  0x2B01,  0x2B03,
    0x2B02,  0x1F8AC, 0x1F8AD, 0x1F5F6, 0x2714,  0x1F5F7, 0x1F5F9, 0};

// Webdings: pictographs of the web's early years.
constexpr TSymbolCodes kWebdings = {
    0x0020,  0x1F577, 0x1F578, 0x1F572, 0x1F576, 0x1F3C6, 0x1F396, 0x1F587, 0x1F5E8, 0x1F5E9, 0x1F5F0, 0x1F5F1,
    0x1F336, 0x1F397, 0x1F67E, 0x1F67C, 0x1F5D5, 0x1F5D6, 0x1F5D7, 0x23F4,  0x23F5,  0x23F6,  0x23F7,  0x23EA,
    0x23E9,  0x23EE,  0x23ED,  0x23F8,  0x23F9,  0x23FA,  0x1F5DA, 0x1F5F3, 0x1F6E0, 0x1F3D7, 0x1F3D8, 0x1F3D9,
    0x1F3DA, 0x1F3DC, 0x1F3ED, 0x1F3DB, 0x1F3E0, 0x1F3D6, 0x1F3DD, 0x1F6E3, 0x1F50D, 0x1F3D4, 0x1F441, 0x1F442,
    0x1F3DE, 0x1F3D5, 0x1F6E4, 0x1F3DF, 0x1F6F3, 0x1F56C, 0x1F56B, 0x1F568, 0x1F508, 0x1F394, 0x1F395, 0x1F5EC,
    0x1F67D, 0x1F5ED, 0x1F5EA, 0x1F5EB, 0x2B94,  0x2714,  0x1F6B2, 0x25A1,  0x1F6E1, 0x1F4E6, 0x1F6F1, 0x25A0,
    0x1F691, 0x1F6C8, 0x1F6E9, 0x1F6F0, 0x1F7C8, 0x1F574, 0x26AB,  0x1F6E5, 0x1F694, 0x1F5D8, 0x1F5D9, 0x2753,
    0x1F6F2, 0x1F687, 0x1F68D, 0x26F3,  0x1F6C7, 0x2296,  0x1F6AD, 0x1F5EE, 0x007C,  0x1F5EF, 0x1F5F2, 0,
    // 0x80..
    0x1F6B9, 0x1F6BA, 0x1F6C9, 0x1F6CA, 0x1F6BC, 0x1F47D, 0x1F3CB, 0x26F7,  0x1F3C2, 0x1F3CC, 0x1F3CA, 0x1F3C4,
    0x1F3CD, 0x1F3CE, 0x1F698, 0x1F5E0, 0x1F6E2, 0x1F4B0, 0x1F3F7, 0x1F4B3, 0x1F46A, 0x1F5E1, 0x1F5E2, 0x1F5E3,
    0x272F,  0x1F584, 0x1F585, 0x1F583, 0x1F586, 0x1F5B9, 0x1F5BA, 0x1F5BB, 0x1F575, 0x1F570, 0x1F5BD, 0x1F5BE,
    0x1F4CB, 0x1F5D2, 0x1F5D3, 0x1F4D6, 0x1F4DA, 0x1F5DE, 0x1F5DF, 0x1F5C3, 0x1F5C2, 0x1F5BC, 0x1F3AD, 0x1F39C,
    0x1F398, 0x1F399, 0x1F3A7, 0x1F4BF, 0x1F39E, 0x1F4F7, 0x1F39F, 0x1F3AC, 0x1F4FD, 0x1F4F9, 0x1F4FE, 0x1F4FB,
    0x1F39A, 0x1F39B, 0x1F4FA, 0x1F4BB, 0x1F5A5, 0x1F5A6, 0x1F5A7, 0x1F579, 0x1F3AE, 0x1F57B, 0x1F57C, 0x1F4DF,
    0x1F581, 0x1F580, 0x1F5A8, 0x1F5A9, 0x1F5BF, 0x1F5AA, 0x1F5DC, 0x1F512, 0x1F513, 0x1F5DD, 0x1F4E5, 0x1F4E4,
    0x1F573, 0x1F323, 0x1F324, 0x1F325, 0x1F326, 0x2601,  0x1F328, 0x1F327, 0x1F329, 0x1F32A, 0x1F32C, 0x1F32B,
    0x1F31C, 0x1F321, 0x1F6CB, 0x1F6CF, 0x1F37D, 0x1F378, 0x1F6CE, 0x1F6CD, 0x24C5,  0x267F,  0x1F6C6, 0x1F588,
    0x1F393, 0x1F5E4, 0x1F5E5, 0x1F5E6, 0x1F5E7, 0x1F6EA, 0x1F43F, 0x1F426, 0x1F41F, 0x1F415, 0x1F408, 0x1F66C,
    0x1F66E, 0x1F66D, 0x1F66F, 0x1F5FA, 0x1F30D, 0x1F30F, 0x1F30E, 0x1F54A};

// MT Extra, the equation editors' companion to Symbol: dot accents,
// ellipses, arrows and a few letter-like signs; the rest of its codes have
// no equivalent here.
constexpr TSymbolCodes kMtExtra = [] {
  struct TPair {
    char16_t Code;
    char32_t Unicode;
  };
  constexpr TPair pairs[] = {
      {0x26, 0x02D9}, {0x27, 0x00A8}, {0x4C, 0x2026}, {0x4D, 0x22EF}, {0x4E, 0x22EE}, {0x4F, 0x22F0},
      {0x50, 0x22F1}, {0x61, 0x21A6}, {0x62, 0x2195}, {0x63, 0x21D5}, {0x68, 0x210F}, {0x6C, 0x2113},
      {0x6D, 0x2213},
  };
  std::array<char32_t, 224> codes{};
  for (const TPair& p : pairs) codes[p.Code - 0x20] = p.Unicode;
  return codes;
}();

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

// The faces whose characters are their own codes rather than letters,
// with the family that draws their Unicode equivalents.
struct TSymbolFace {
  const char* Name;  // lower case
  const char* Family;
  const TSymbolCodes* Codes;
};

constexpr TSymbolFace kSymbolFaces[] = {
    {"symbol", "DejaVu Serif", &kSymbol},
    {"mt extra", "DejaVu Serif", &kMtExtra},
    {"wingdings", "Symbola", &kWingdings},
    {"webdings", "Symbola", &kWebdings},
};

const TSymbolFace* SymbolFace(const TGdiFont& Font) {
  const std::string face = Lower(Font.Face);
  for (const TSymbolFace& symbol : kSymbolFaces)
    if (face == symbol.Name) return &symbol;
  return nullptr;
}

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
                               : !Wide && Font.CharSet == SYMBOL_CHARSET ? &kSymbol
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

FT_Int32 LoadTarget(bool Grey) { return Grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO; }

}  // namespace

std::optional<double> HintedAdvance(const TGlyphSource& Source, const QTransform& EmToCanvas, bool Grey) {
  if (Source.Face == nullptr) return std::nullopt;
  const std::lock_guard lock(LibraryLock());
  if (!SetSize(*Source.Face, EmToCanvas)) return std::nullopt;
  FT_Face f = Source.Face->Face;
  if (FT_Load_Glyph(f, Source.Index, FT_LOAD_NO_BITMAP | LoadTarget(Grey)) != 0) return std::nullopt;
  const double emboldened = Source.Embolden ? std::hypot(EmToCanvas.m21(), EmToCanvas.m22()) * kEmboldenShare : 0;
  return std::round(double(f->glyph->advance.x) / 64 + emboldened);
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
