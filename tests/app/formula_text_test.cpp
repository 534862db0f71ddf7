/*
 * Tests the formula notation. TFormulaProgram parses a formula string into steps, folding
 * constants along the way, and evaluates the result in several ways: one point at a time
 * (Evaluate, Weight, operator()), a row at a time (WeightRow, GreyRow), or as a whole 256 x 256
 * weightmap. The results are checked against the catalogue's Func values and rendered weightmaps,
 * a table of single-point values, and a 64-bit reference built beside random formulas. Malformed
 * text must raise EFormulaSyntax with a column, an expected phrase and a found phrase. The suite
 * fills cosTab once before any test, because catalogue values, cosTab operands and the reference
 * all read it.
 */
#include "app/formula_catalogue.h"
#include "app/formula_definitions.h"
#include "app/formula_text.h"
#include "app/weightmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using TWeights = std::array<uint8_t, 256 * 256>;

class FormulaText : public ::testing::Test {
protected:
  // cosTab is global state read by the catalogue functions, by cosTab operands and by the random
  // reference, so it is filled once for the whole suite before any comparison.
  static void SetUpTestSuite() { BuildCosTab(); }

  // The weightmap is 65536 bytes, row-major, 256 per row; row r holds y = 255 - r (see
  // RowsAndWeightmapLayout).
  static TWeights WeightmapOf(const TFormulaProgram& Program) {
    TWeights weights;
    Program.Weightmap(weights);
    return weights;
  }

  // The weightmap the window renders for catalogue formula N, its blue bytes.
  static TWeights CatalogueWeightmap(int32_t N) {
    // The rendering goes through the same RenderWeightmap the window uses. Formula text weightmaps
    // are therefore compared with what is actually shown, not with Func directly.
    TBitmap32 bitmap;
    bitmap.SetDimensions(256, 256);
    RenderWeightmap(bitmap, FormulaEntry(N));
    TWeights weights;
    // Only the low byte of each pixel is kept, stored at r * 256 + c, the same layout that
    // Weightmap fills.
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t c = 0; c < 256; ++c)
        weights[size_t(r * 256 + c)] = uint8_t(*bitmap.PixelAddress(c, r));
    return weights;
  }

  // The first pixel where two weightmaps differ, for the failure message.
  static std::string FirstDifference(const TWeights& Got, const TWeights& Wanted) {
    // Turns a flat index back into column i % 256 and row i / 256; for example, index 513 is
    // column 1, row 2. It returns "none" when the arrays agree.
    for (size_t i = 0; i < Got.size(); ++i)
      if (Got[i] != Wanted[i])
        return "column " + std::to_string(i % 256) + ", row " + std::to_string(i / 256) + ": " +
               std::to_string(Got[i]) + " instead of " + std::to_string(Wanted[i]);
    return "none";
  }
};

// Each definition, parsed and run, gives its formula's weightmap byte for
// byte, both whole-weightmap and one point at a time, and the point values
// are the catalogue's raw values.
TEST_F(FormulaText, DefinitionsGiveTheCatalogueWeightmaps) {
  // Each catalogue number is checked twice: as a whole weightmap and at all 65536 (x, y) points.
  // The point values are compared raw, before any clamping, so out-of-range values must agree too.
  for (int32_t n = 1; n <= FormulaCount; ++n) {
    const TFormulaProgram program(FormulaDefinition(n));
    const TWeights wanted = CatalogueWeightmap(n);
    const TWeights got = WeightmapOf(program);
    EXPECT_TRUE(got == wanted) << "formula " << n << " \"" << FormulaDefinition(n)
                               << "\", first difference at " << FirstDifference(got, wanted);
    for (int32_t x = 0; x < 256; ++x)
      for (int32_t y = 0; y < 256; ++y)
        ASSERT_EQ(program.Evaluate(x, y), FormulaEntry(n).Func(x, y))
            << "formula " << n << " at " << x << ", " << y;
  }
}

// Valid numbers are 1..FormulaCount, the same range FormulaEntry accepts.
TEST_F(FormulaText, DefinitionNumbersOutsideTheCatalogueRaise) {
  EXPECT_THROW(FormulaDefinition(0), Exception);
  EXPECT_THROW(FormulaDefinition(FormulaCount + 1), Exception);
}

// The labels read in this notation: most say exactly what their formula
// computes; 5 and 12 parse but leave out or change a divisor; 10, 11 and
// 22 have unbalanced brackets.
TEST_F(FormulaText, LabelsReadAsFormulas) {
  // The numbers left out (5, 10, 11, 12, 22) are the labels checked separately below.
  for (int32_t n : {1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24}) {
    const TWeights got = WeightmapOf(TFormulaProgram(FormulaEntry(n).Label));
    EXPECT_TRUE(got == CatalogueWeightmap(n))
        << "label " << n << ", first difference at " << FirstDifference(got, CatalogueWeightmap(n));
  }
  // Label 5 has no divisor, so at (0, 0) it gives 255 - 255 * 255 = -64770 instead of a byte.
  EXPECT_EQ(TFormulaProgram(FormulaEntry(5).Label).Evaluate(0, 0), 255 - 255 * 255);
  // Label 12 divides by 255 - y, which is zero at y = 255. Division by zero yields 0 in this
  // notation (see "7 div 0"), whereas the catalogue's 256 - y gives min(255, 256 / 1) = 255.
  EXPECT_EQ(TFormulaProgram(FormulaEntry(12).Label).Evaluate(16, 255), 0);
  struct TCase {
    int32_t N, Column;
    std::string Expected;
  };
  // Columns are zero-based character offsets. In label 10, "x+y-(x*y)div 128)", column 16 is the
  // last ')', which has no '(' to match.
  const TCase malformed[] = {
      {10, 16, "an operator or the end of the formula"},
      {11, 21, "')' after the arguments of min"},
      {22, 25, "']' after the index of cosTab"},
  };
  for (const TCase& c : malformed) {
    try {
      TFormulaProgram program(FormulaEntry(c.N).Label);
      ADD_FAILURE() << "label " << c.N << " parsed";
    } catch (const EFormulaSyntax& e) {
      EXPECT_EQ(e.Column(), c.Column) << "label " << c.N;
      EXPECT_EQ(e.Expected(), c.Expected) << "label " << c.N;
    }
  }
}

// One point case: the formula text, the x and y to evaluate at, and the exact 32-bit result
// expected before clamping.
struct TValueCase {
  const char* Text;
  int32_t x, y, Value;
};

// Values at one point; operands of x and y keep a step from being folded,
// so most operations appear both folded at parsing and run over a row.
const TValueCase kValues[] = {
    // Truncating division and its remainder, with every sign.
    {"7 div 2", 0, 0, 3},
    {"x div 2", 7, 0, 3},
    {"-7 div 2", 0, 0, -3},
    {"-x div 2", 7, 0, -3},
    {"x div -2", 7, 0, -3},
    {"-x / -y", 7, 2, 3},
    {"7 mod 3", 0, 0, 1},
    {"-x mod 3", 7, 0, -1},
    {"x mod -3", 7, 0, 1},
    {"-x mod -y", 7, 3, -1},
    {"1000 div x", 0, 0, 0},
    {"x div y", 5, 0, 0},
    {"x mod y", 5, 0, 0},
    {"x mod (y-y)", 5, 9, 0},
    {"7 div 0", 0, 0, 0},
    {"7 mod 0", 0, 0, 0},
    {"$80000000 div -1", 0, 0, INT_MIN},
    {"(x shl 31) div (y-1)", 1, 0, INT_MIN},
    {"(x shl 31) mod (y-1)", 1, 0, 0},
    // Wrap-around of 32-bit two's complement.
    {"$7FFFFFFF+1", 0, 0, INT_MIN},
    {"$7FFFFFFF+x", 1, 0, INT_MIN},
    {"x*65536*65536", 255, 0, 0},
    {"x*$10000000", 16, 0, 0},
    {"-$80000000", 0, 0, INT_MIN},
    {"-(x shl 31)", 1, 0, INT_MIN},
    {"abs(x shl 31)", 1, 0, INT_MIN},
    {"4294967295", 0, 0, -1},
    {"$FFFFFFFF+x", 1, 0, 0},
    {"x-y", 0, 255, -255},
    // Shift counts taken and 31; shr logical.
    {"x shl 31", 1, 0, INT_MIN},
    {"x shl 32", 1, 0, 1},
    {"x shl 33", 1, 0, 2},
    {"x shl -1", 1, 0, INT_MIN},
    {"1 shl y", 0, 36, 16},
    {"-x shr 28", 1, 0, 15},
    {"$80000000 shr 31", 0, 0, 1},
    {"256 shr y", 0, 4, 16},
    {"x shr 255", 128, 0, 0},
    // Bitwise operations on the whole 32 bits.
    {"x xor y", 0xA5, 0x0F, 0xAA},
    {"x and -y", 0xFF, 2, 0xFE},
    {"x or $100", 1, 0, 0x101},
    {"-1 xor x", 0, 0, -1},
    // Functions.
    {"clamp(x-300)", 0, 0, 0},
    {"clamp(x+300)", 0, 0, 255},
    {"clamp(x)", 77, 0, 77},
    {"min(-1,x)", 0, 0, -1},
    {"max(x,y)", 3, 9, 9},
    {"abs(x-y)", 0, 255, 255},
    {"abs(-5)", 0, 0, 5},
    // cosTab takes its index and $1FF.
    {"cosTab[85]", 0, 0, 192},
    {"cosTab[85+512]", 0, 0, 192},
    {"cosTab[-427]", 0, 0, 192},
    {"cosTab[x-y]", 0, 1, 255},
    {"cosTab[4*(x-y)]", 0, 1, 255},
    {"cosTab[x+767]", 0, 0, 1},
    {"cosTab[x*2]", 85, 0, 64},
    // Numbers.
    {"$ff", 0, 0, 255},
    {"$1FF", 0, 0, 511},
    {"$a5 xor $0F", 0, 0, 0xAA},
    {"0255", 0, 0, 255},
    // Precedence and association.
    {"2+3*4", 0, 0, 14},
    {"(2+3)*4", 0, 0, 20},
    {"x-y and $1FF", 0, 1, -1},
    {"(x-y) and $1FF", 0, 1, 511},
    {"x or y and 0", 1, 2, 1},
    {"6 xor x shl 1", 3, 0, 0},
    {"x+y-(x*y) div 128", 255, 255, 2},
    {"x+y-x*y div 128", 255, 255, 2},
    {"100 div x div 5", 10, 0, 2},
    {"100-x-5", 10, 0, 85},
    {"2*x mod 4", 3, 0, 2},
    {"-x*-y", 2, 3, 6},
    {"--x", 4, 0, 4},
    {"+x", 4, 0, 4},
    {"x - -y", 4, 3, 7},
    // Keywords in any case, blanks anywhere between tokens.
    {"X XOR Y", 0xA5, 0x0F, 0xAA},
    {"COSTAB[0]", 0, 0, 255},
    {"Min(x,Y)", 3, 9, 3},
    {"7 DIV x", 2, 0, 3},
    {"x MoD 4 ShL 1", 7, 0, 6},
    {"Clamp(x) Or y", 0, 4, 4},
    {" \t min ( x ,\ny )  ", 3, 9, 3},
    {"(x*y)div 128", 255, 255, 508},
};

// Each text is parsed and evaluated at a single point. Pairs such as "7 div 2" and "x div 2" check
// the same operation once folded at parsing time and once as a step.
TEST_F(FormulaText, OperatorValues) {
  for (const TValueCase& c : kValues) {
    const TFormulaProgram program(c.Text);
    EXPECT_EQ(program.Evaluate(c.x, c.y), c.Value) << c.Text << " at " << c.x << ", " << c.y;
  }
}

// Running a whole row gives at every pixel what evaluating that pixel alone
// gives, clamped.
TEST_F(FormulaText, WeightmapMatchesPointWeights) {
  // Every kValues formula is also run as a whole weightmap. Row r is y = 255 - r, and each byte
  // must equal the point value clamped to 0..255. For example, "x-y" at column 0, row 0 evaluates
  // 0 - 255 = -255 and stores 0.
  for (const TValueCase& c : kValues) {
    const TFormulaProgram program(c.Text);
    const TWeights weights = WeightmapOf(program);
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t col = 0; col < 256; ++col)
        ASSERT_EQ(weights[size_t(r * 256 + col)],
                  std::clamp(program.Evaluate(col, 255 - r), 0, 255))
            << c.Text << " at column " << col << ", row " << r;
  }
}

// Weight is Evaluate clamped to 0..255: 10*2-100 = -80 gives 0, 100*2-100 gives 100, and 200*2-100
// = 300 gives 255. operator() returns the same value as Weight.
TEST_F(FormulaText, WeightsAreClampedValues) {
  const TFormulaProgram program("x*2-100");
  EXPECT_EQ(program.Weight(10, 0), 0);
  EXPECT_EQ(program.Weight(100, 0), 100);
  EXPECT_EQ(program.Weight(200, 0), 255);
  EXPECT_EQ(program(200, 0), 255);
}

// Rows longer than the 256 pixels a step covers, empty rows, greys, and the
// weightmap's orientation (its top row is y = 255).
TEST_F(FormulaText, RowsAndWeightmapLayout) {
  const TFormulaProgram program("x xor (y*3)");
  // The buffer is one byte longer than the 600 written. The guard value 7 at index 600 shows that
  // WeightRow writes exactly Count bytes, even past the 256 pixels one step covers.
  std::vector<uint8_t> weights(601, 7);
  program.WeightRow(5, weights.data(), 600);
  for (int32_t x = 0; x < 600; ++x) ASSERT_EQ(weights[size_t(x)], program.Weight(x, 5)) << x;
  EXPECT_EQ(weights[600], 7);
  // With Count 0 the first byte keeps the value written by the call above.
  program.WeightRow(5, weights.data(), 0);
  EXPECT_EQ(weights[0], program.Weight(0, 5));

  // A guard pixel at index 300 checks that GreyRow also stops at Count.
  std::vector<TColor32> greys(301, 0x12345678);
  program.GreyRow(9, greys.data(), 300);
  for (int32_t x = 0; x < 300; ++x) {
    const auto w = uint8_t(program.Weight(x, 9));
    ASSERT_EQ(greys[size_t(x)], MakeColor32(w, w, w, 255)) << x;
  }
  EXPECT_EQ(greys[300], 0x12345678u);

  // For "y", column 17 of row r holds 255 - r: the top row is y = 255 and the bottom row is y = 0.
  const TWeights map = WeightmapOf(TFormulaProgram("y"));
  for (int32_t r = 0; r < 256; ++r) ASSERT_EQ(map[size_t(r * 256 + 17)], 255 - r) << r;
}

// Long sums stay cheap to parse; deep brackets need a tall stack, which a
// single point evaluates on the heap.
TEST_F(FormulaText, LongAndDeepFormulas) {
  // 2000 terms of x at x = 3 sum to 6000, which checks that a long flat sum parses and runs.
  std::string sum = "x";
  for (int i = 1; i < 2000; ++i) sum += "+x";
  EXPECT_EQ(TFormulaProgram(sum).Evaluate(3, 0), 6000);

  // This builds x-(x-(...(x-(y))...)) with 200 levels. At x = 5, y = 2 the innermost value is 5 -
  // 2 = 3 and each outer level alternates between 2 and 3, so the 200th gives 2.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "x-(";
  deep += "y" + std::string(200, ')');
  const TFormulaProgram program(deep);
  // The depth the program reports for these brackets is over 64.
  EXPECT_GT(program.Code().Depth, 64);
  EXPECT_EQ(program.Evaluate(5, 2), 2);
  // y = 2 sits in weightmap row 255 - 2 = 253, so the byte at 253 * 256 + 5 must match the
  // single-point Weight.
  EXPECT_EQ(program.Weight(5, 2), WeightmapOf(program)[size_t((255 - 2) * 256 + 5)]);

  // Nesting of exactly kFormulaMaxNesting and a length of exactly kFormulaMaxLength are accepted.
  // MalformedFormulas shows that one more of either is refused.
  EXPECT_NO_THROW(TFormulaProgram(std::string(kFormulaMaxNesting, '(') + "x" +
                                  std::string(kFormulaMaxNesting, ')')));
  EXPECT_NO_THROW(TFormulaProgram("x" + std::string(kFormulaMaxLength - 1, ' ')));
}

// Folding leaves no step for what does not depend on x, y or cosTab, and
// constants become operands of the steps that use them.
TEST_F(FormulaText, ConstantsAreFolded) {
  // An expression with no x, y or cosTab folds to a single step.
  EXPECT_EQ(TFormulaProgram("(2+3)*min(4,abs(-9)) shl 1").Code().Steps.size(), 1u);
  // 1+1 folds to 2 and becomes an operand, so only three steps remain for "255-x*(1+1)".
  EXPECT_EQ(TFormulaProgram("255-x*(1+1)").Code().Steps.size(), 3u);
  // A cosTab read is not folded even with a constant index, so "cosTab[3]" keeps two steps.
  EXPECT_EQ(TFormulaProgram("cosTab[3]").Code().Steps.size(), 2u);
}

// Random formulas, fully bracketed, against a reference written with 64-bit
// arithmetic reduced to 32 bits: folded constants, single points and whole
// rows must all give its value. The seed is printed with a failure.
class TRandomFormula {
public:
  using TValue = std::function<int64_t(int64_t x, int64_t y)>;

  // The generator is seeded, so each seed reproduces the same formula and the same test points.
  explicit TRandomFormula(uint32_t Seed) : random_(Seed) {}

  // A formula's text and its reference value, Depth levels at most.
  std::pair<std::string, TValue> Make(int Depth) {
    // At Depth 0 only the three leaf kinds (x, y, a constant) can be chosen. Otherwise kinds 3..6
    // are unary forms and 7..13 are binary, so half of all inner nodes are binary.
    const int kind = Depth == 0 ? Pick(3) : Pick(14);
    if (kind == 0) return {"x", [](int64_t x, int64_t) { return x; }};
    if (kind == 1) return {"y", [](int64_t, int64_t y) { return y; }};
    if (kind == 2) {
      // These constants sit at the edges of shift counts, bytes, cosTab indices and the 32-bit
      // signed and unsigned ranges.
      static constexpr uint32_t kConstants[] = {0,   1,   2,   3,          31,         32,
                                                255, 256, 511, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
      // Half the time a constant comes from the edge list above, and otherwise it is any 32-bit
      // value.
      const uint32_t c = Pick(2) ? kConstants[Pick(std::size(kConstants))] : uint32_t(random_());
      // Wrap reads the unsigned text value as signed, as the parser does: 0xFFFFFFFF becomes -1
      // and 0x80000000 becomes INT_MIN.
      const int64_t v = Wrap(c);
      // The constant is written in decimal or as $ hex. Both stay within the 4294967295 limit that
      // the parser accepts.
      return {Pick(2) ? std::to_string(c) : "$" + Hex(c), [v](int64_t, int64_t) { return v; }};
    }
    auto [a, fa] = Make(Depth - 1);
    if (kind < 7) {
      switch (kind) {
        // Negating INT_MIN gives 2^31 in 64 bits, which wraps back to INT_MIN, matching
        // "-$80000000" in kValues.
        case 3: return {"-" + a, [fa](int64_t x, int64_t y) { return Wrap(-fa(x, y)); }};
        case 4:
          return {"abs(" + a + ")",
                  [fa](int64_t x, int64_t y) { return Wrap(std::abs(fa(x, y))); }};
        case 5:
          return {"clamp(" + a + ")",
                  [fa](int64_t x, int64_t y) { return std::clamp<int64_t>(fa(x, y), 0, 255); }};
        default:
          return {"cosTab[" + a + "]",
                  [fa](int64_t x, int64_t y) { return int64_t(cosTab[fa(x, y) & 511]); }};
      }
    }
    // The second operand is generated only for binary kinds, after the first, so both draw from
    // the same random stream in a fixed order.
    auto [b, fb] = Make(Depth - 1);
    static constexpr const char* kOps[] = {"+",  "-",   "*",   "div", "mod", "and",
                                           "or", "xor", "shl", "shr", "min", "max"};
    const int op = int(Pick(std::size(kOps)));
    // min and max are written as calls. Every infix operation gets its own brackets, so the
    // reference never depends on operator precedence.
    const std::string text = op >= 10 ? std::string(kOps[op]) + "(" + a + "," + b + ")"
                                      : "(" + a + " " + kOps[op] + " " + b + ")";
    return {text, [=](int64_t x, int64_t y) -> int64_t {
              const int64_t p = fa(x, y), q = fb(x, y);
              switch (op) {
                case 0: return Wrap(p + q);
                case 1: return Wrap(p - q);
                // Both operands are in the int32 range, so the product fits in 64 bits before it
                // is wrapped.
                case 2: return Wrap(p * q);
                // A zero divisor yields 0, as in the notation. Otherwise 64-bit division truncates
                // toward zero, and INT_MIN / -1 = 2^31 wraps to INT_MIN.
                case 3: return q == 0 ? 0 : Wrap(p / q);
                case 4: return q == 0 ? 0 : Wrap(p % q);
                // Bitwise results of sign-extended 32-bit values stay sign-extended, so and, or
                // and xor need no Wrap.
                case 5: return p & q;
                case 6: return p | q;
                case 7: return p ^ q;
                // The count is taken and 31 and the shift is done on the unsigned 32 bits: 1 shl
                // 32 gives 1, and 1 shl -1 gives INT_MIN.
                case 8: return Wrap(int64_t(uint32_t(p) << (q & 31)));
                // shr is logical because the value is shifted as unsigned: -1 shr 28 gives 15.
                case 9: return Wrap(uint32_t(p) >> (q & 31));
                case 10: return std::min(p, q);
                default: return std::max(p, q);
              }
            }};
  }

  // Pick returns a value in 0..N-1 from the shared generator. Tests and the generator both use it,
  // so the points drawn also follow from the seed.
  uint32_t Pick(size_t N) { return uint32_t(random_() % N); }

private:
  // Keeps the low 32 bits and reads them as signed: 2^31 becomes INT_MIN, and -2^32 + 5 becomes 5.
  static int64_t Wrap(int64_t V) { return int32_t(uint32_t(uint64_t(V))); }
  static std::string Hex(uint32_t V) {
    // Twelve bytes hold at most eight uppercase hex digits and the terminator.
    char text[12];
    std::snprintf(text, sizeof text, "%X", V);
    return text;
  }

  std::mt19937 random_;
};

// There are 300 seeds with depth 1 + seed % 5, so depths 1 through 5 each get 60 formulas.
TEST_F(FormulaText, RandomFormulasMatchTheReference) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TRandomFormula random(seed);
    const auto [text, reference] = random.Make(1 + int(seed % 5));
    const TFormulaProgram program(text);
    // Sixty-four random points check the unclamped value of Evaluate against the reference.
    for (int i = 0; i < 64; ++i) {
      const int32_t x = int32_t(random.Pick(256)), y = int32_t(random.Pick(256));
      ASSERT_EQ(program.Evaluate(x, y), reference(x, y))
          << "seed " << seed << ": " << text << " at " << x << ", " << y;
    }
    std::array<uint8_t, 256> row;
    // Whole rows are checked at the edge rows 0, 1, 254 and 255 and at one random row, against the
    // reference clamped to a byte.
    for (int32_t y : {0, 1, 254, 255, int32_t(random.Pick(256))}) {
      program.WeightRow(y, row.data(), 256);
      for (int32_t x = 0; x < 256; ++x)
        ASSERT_EQ(row[size_t(x)], std::clamp<int64_t>(reference(x, y), 0, 255))
            << "seed " << seed << ": " << text << " at " << x << ", " << y;
    }
  }
}

// One malformed case: the text, the zero-based column where parsing stopped, and the expected and
// found phrases compared verbatim.
struct TSyntaxCase {
  std::string Text;
  int32_t Column;
  std::string Expected, Found;
};

// These phrases must match EFormulaSyntax's text exactly, because Message is built from them as
// "expected X, found Y".
const std::string kOperand = "a number, x, y, cosTab, min, max, abs, clamp or '('";
const std::string kOperator = "an operator or the end of the formula";
const std::string kEnd = "the end of the formula";

// Columns point at the offending token, or at the text's length when it ended too soon. For
// example, "x+" stops at column 2 with the end of the formula found.
TEST_F(FormulaText, MalformedFormulas) {
  const std::string nesting = "at most 256 nested brackets, calls and signs";
  const TSyntaxCase cases[] = {
      {"", 0, kOperand, kEnd},
      {"   ", 3, kOperand, kEnd},
      {"x+", 2, kOperand, kEnd},
      {"x+*y", 2, kOperand, "'*'"},
      {"min(x,y", 7, "')' after the arguments of min", kEnd},
      {"MIN(x,y]", 7, "')' after the arguments of min", "']'"},
      {"min(x)", 5, "',' between the arguments of min", "')'"},
      {"max(x,y,1)", 7, "')' after the arguments of max", "','"},
      {"abs(x,y)", 5, "')' after the argument of abs", "','"},
      {"clamp()", 6, kOperand, "')'"},
      {"min x", 4, "'(' after min", "'x'"},
      {"cosTab(x)", 6, "'[' after cosTab", "'('"},
      {"cosTab[x", 8, "']' after the index of cosTab", kEnd},
      {"cosTab[x)", 8, "']' after the index of cosTab", "')'"},
      {"1+(x+1", 6, "')' to match the '(' at column 2", kEnd},
      {"x y", 2, kOperator, "'y'"},
      {"x)", 1, kOperator, "')'"},
      {"2x", 1, kOperator, "'x'"},
      {"min(1,2)3", 8, kOperator, "'3'"},
      {"z+1", 0, kOperand, "'z'"},
      {"sin(x)", 0, kOperand, "'sin'"},
      {"x div div 2", 6, kOperand, "'div'"},
      {"x # y", 2, kOperator, "'#'"},
      {"x = y", 2, kOperator, "'='"},
      {"x\x01", 1, kOperator, "the character 0x01"},
      {"x \xC3\x97 2", 2, kOperator, "'\xC3\x97'"},
      {"\xC3\xA4+q", 0, kOperand, "'\xC3\xA4'"},
      {"x+\xC3\xA4", 2, kOperand, "'\xC3\xA4'"},
      {"$", 1, "hexadecimal digits after '$'", "'$'"},
      {"x+$g", 3, "hexadecimal digits after '$'", "'$'"},
      {"4294967296", 0, "a number no greater than 4294967295", "'4294967296'"},
      {"x*99999999999999999999999", 2, "a number no greater than 4294967295",
       "'99999999999999999999999'"},
      {"$100000000", 0, "a number no greater than $FFFFFFFF", "'$100000000'"},
      {"x $1", 2, kOperator, "'$1'"},
      {std::string(257, '(') + "x", 256, nesting, "'('"},
      {std::string(257, '-') + "x", 256, nesting, "'-'"},
      {std::string(256, '(') + "abs(x)", 259, nesting, "'('"},
      {"x" + std::string(4096, ' '), 4096, "a formula of at most 4096 characters",
       "4097 characters"},
  };
  // Every case must throw EFormulaSyntax. A case that parses is a failure, and any other exception
  // escapes the test.
  for (const TSyntaxCase& c : cases) {
    try {
      TFormulaProgram program(c.Text);
      ADD_FAILURE() << '"' << c.Text << "\" parsed";
    } catch (const EFormulaSyntax& e) {
      EXPECT_EQ(e.Column(), c.Column) << c.Text;
      EXPECT_EQ(e.Expected(), c.Expected) << c.Text;
      EXPECT_EQ(e.Found(), c.Found) << c.Text;
      EXPECT_EQ(e.Message(), "expected " + c.Expected + ", found " + c.Found) << c.Text;
    }
  }
}

// The formula, the caret under the column (tabs kept so that it lines up,
// characters beyond ASCII counted once, line breaks shown as blanks), the
// message.
TEST_F(FormulaText, ErrorFormatting) {
  // Each case pairs a formula with its full formatted error, which ends with a line break.
  struct TCase {
    std::string Text, Formatted;
  };
  const TCase cases[] = {
      {"min(x,y",
       "min(x,y\n"
       "       ^\n"
       "expected ')' after the arguments of min, found the end of the formula\n"},
      {"\tx y",
       "\tx y\n"
       "\t  ^\n"
       "expected an operator or the end of the formula, found 'y'\n"},
      {"x\ny)",
       "x y)\n"
       "  ^\n"
       "expected an operator or the end of the formula, found 'y'\n"},
  };
  // Each text is parsed and must fail, and the caught error is then formatted together with that
  // same text.
  for (const TCase& c : cases) {
    try {
      TFormulaProgram program(c.Text);
      ADD_FAILURE() << '"' << c.Text << "\" parsed";
    } catch (const EFormulaSyntax& e) {
      EXPECT_EQ(FormatFormulaError(c.Text, e), c.Formatted);
    }
  }
  // Here the error is built directly instead of parsed, so only the formatting is exercised, with
  // two multibyte characters before the column.
  EXPECT_EQ(FormatFormulaError("\xC3\xA4\xC3\xA4+q+", EFormulaSyntax(5, "x", "y")),
            "\xC3\xA4\xC3\xA4+q+\n"
            "     ^\n"
            "expected x, found y\n");
}

}  // namespace
