/*
 * Holds the cosine table and the fixed catalogue of 24 weight formulas. Each formula is a
 * compile-time lambda turned into an entry with a plain function pointer, its label and a row
 * renderer with the lambda inlined. FormulaEntry and FormulaText number the entries from 1 and
 * raise for numbers outside 1..24. Formulas that read cosTab depend on BuildCosTab having run;
 * until then the table holds zeros.
 */
#include "app/formula_catalogue.h"

#include "base/exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

// 512 entries cover cosTab[2*x] for x up to 255 (index 510) and the index that formula 22 masks to
// 0..511.
uint8_t cosTab[512];

void BuildCosTab() {
  // Extended precision and ties to even: entries 85, 170, 340 and 425 sit on
  // a half and must round to 192 and 64 (FormulaCatalogue.CosTabHalves).
  constexpr long double pi = std::numbers::pi_v<long double>;
  for (int i = 0; i < 512; ++i) {
    // The angle is i * pi / 255, so i = 255 gives pi and i = 510 gives two pi.
    volatile long double angle = static_cast<long double>(i) * pi / 255.0L;
    // A cosine of 1 gives 255 and one of -1 gives 1, so every entry lies in 1..255 and the byte
    // cast keeps it whole.
    cosTab[i] = static_cast<uint8_t>(std::nearbyint(std::cos(angle) * 127.0L + 128.0L));
  }
}

namespace {

// Used by formula 16: at x = y = 0 the sum is -256 and clamps to 0; at x = y = 255 it is 509 and
// clamps to 255.
int32_t Clamp(int32_t v) { return std::max(0, std::min(255, v)); }

// N div D for 0 <= N < 2^17 and 1 <= D <= 256, through a double division
// that vectorises: the quotient is correctly rounded, and a non-integer
// quotient lies at least 1/256 from the next integer, so truncating it gives
// the integer quotient (FormulaCatalogue.DivisionsAreExact).
int32_t Div(int32_t N, int32_t D) { return int32_t(double(N) / double(D)); }

template <auto Func>
void GreyRow(int32_t Y, TColor32* Row, int32_t Count) {
  for (int32_t x = 0; x < Count; ++x) {
    // The formula's int32_t result is cast to a byte, so only its low eight bits reach the grey
    // pixel.
    const auto w = static_cast<uint8_t>(Func(x, Y));
    Row[x] = MakeColor32(w, w, w, 255);
  }
}

template <auto Func>
constexpr WeightFormula Entry(std::string_view Label) {
  // The captureless lambda converts to the plain function pointer stored as Func. GreyRow<Func> is
  // a separate instantiation per formula, so its loop calls the formula directly rather than
  // through the pointer.
  return {[](int32_t x, int32_t y) -> int32_t { return Func(x, y); }, Label, &GreyRow<Func>};
}

// Labels are stored verbatim, irregular brackets included; the divisors of
// formulas 5, 11 and 12 differ from their labels so that none divides by zero.
constexpr std::array<WeightFormula, FormulaCount> kFormulas = {
    Entry<[](int32_t x, int32_t) { return x; }>("x"),
    Entry<[](int32_t, int32_t y) { return y; }>("y"),
    Entry<[](int32_t x, int32_t y) { return (x + y) / 2; }>("(x+y)/2"),
    Entry<[](int32_t x, int32_t y) { return (x * y) / 256; }>("x*y/256"),
    Entry<[](int32_t x, int32_t y) { return 255 - ((255 - x) * (255 - y) / 256); }>(
        "255-(255-x)*(255-y)"),
    Entry<[](int32_t x, int32_t y) { return std::min(x, y); }>("min(x,y)"),
    Entry<[](int32_t x, int32_t y) { return std::max(x, y); }>("max(x,y)"),
    Entry<[](int32_t x, int32_t y) { return std::abs(x - y); }>("abs(x-y)"),
    Entry<[](int32_t x, int32_t y) { return std::abs(255 - x - y); }>("abs(255-x-y)"),
    Entry<[](int32_t x, int32_t y) { return x + y - (x * y) / 128; }>("x+y-(x*y)div 128)"),
    Entry<[](int32_t x, int32_t y) { return std::min(255, Div(255 * y, 256 - x)); }>(
        "min(255,255*y/(255-x)"),
    Entry<[](int32_t x, int32_t y) { return std::min(255, Div(x * x, 256 - y)); }>(
        "min(255,x*x/(255-y))"),
    Entry<[](int32_t x, int32_t y) { return std::min(255, x + y); }>("min(255,x+y)"),
    Entry<[](int32_t x, int32_t y) { return std::max(0, x + y - 256); }>("max(0,x+y-256)"),
    Entry<[](int32_t x, int32_t y) { return std::min(255, cosTab[x] + cosTab[y]); }>(
        "min(255,cosTab[x]+cosTab[y])"),
    Entry<[](int32_t x, int32_t y) { return Clamp(x + 2 * y - 256); }>("clamp(x+2*y-256)"),
    Entry<[](int32_t x, int32_t) { return int32_t(cosTab[x]); }>("cosTab[x]"),
    Entry<[](int32_t x, int32_t) { return int32_t(cosTab[2 * x]); }>("cosTab[x*2]"),
    Entry<[](int32_t x, int32_t y) {
      // Since cosTab entries lie in 1..255, each factor is 0..254, and 254 * 254 / 255 = 253 keeps
      // the weight below 255.
      return ((255 - cosTab[2 * x]) * (255 - cosTab[2 * y])) / 255;
    }>("(255-cosTab[2*x])*(255-cosTab[2*y])/255"),
    Entry<[](int32_t x, int32_t y) { return (cosTab[2 * x] * cosTab[2 * y]) / 255; }>(
        "cosTab[2*x]*cosTab[2*y]/255"),
    Entry<[](int32_t, int32_t y) { return 255 - cosTab[2 * y]; }>("255-cosTab[2*y]"),
    Entry<[](int32_t x, int32_t y) { return int32_t(cosTab[(4 * (x - y)) & 511]); }>(
        "cosTab[(4*(x-y)) and $1FF"),
    Entry<[](int32_t x, int32_t y) { return (cosTab[2 * x] + cosTab[2 * y]) / 2; }>(
        "(cosTab[2*x]+cosTab[2*y])/2"),
    Entry<[](int32_t x, int32_t y) { return x ^ y; }>("x xor y"),
};

// Checked at compile time, so a label longer than 43 characters stops the build.
static_assert(std::all_of(kFormulas.begin(), kFormulas.end(),
                          [](const WeightFormula& f) { return f.Label.size() <= 43; }),
              "a formula label fits the 43-character formula text");

}  // namespace

const WeightFormula& FormulaEntry(int32_t N) {
  // N counts from 1, as FormulaText prints it; N - 1 then indexes 0..23.
  if (N < 1 || N > FormulaCount)
    throw Exception("Formula number " + std::to_string(N) + " is out of range");
  return kFormulas[size_t(N - 1)];
}

// Example: FormulaText(2) gives "2:  y".
std::string FormulaText(int32_t N) {
  return std::to_string(N) + ":  " + std::string(FormulaEntry(N).Label);
}
