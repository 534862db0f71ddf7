/*
 * Maps each catalogue formula number to its full definition string, numbered from 1 and
 * range-checked like FormulaEntry.
 */
#include "app/formula_definitions.h"

#include "app/formula_catalogue.h"
#include "base/exceptions.h"

#include <array>
#include <string>

namespace {

// Integer division is written "div", as the labels' "/" means it too.
constexpr std::array<std::string_view, FormulaCount> kDefinitions = {
    "x",
    "y",
    "(x+y) div 2",
    "x*y div 256",
    "255-(255-x)*(255-y) div 256",
    "min(x,y)",
    "max(x,y)",
    "abs(x-y)",
    "abs(255-x-y)",
    "x+y-(x*y) div 128",
    "min(255,255*y div (256-x))",
    "min(255,x*x div (256-y))",
    "min(255,x+y)",
    "max(0,x+y-256)",
    "min(255,cosTab[x]+cosTab[y])",
    "clamp(x+2*y-256)",
    "cosTab[x]",
    "cosTab[x*2]",
    "(255-cosTab[2*x])*(255-cosTab[2*y]) div 255",
    "cosTab[2*x]*cosTab[2*y] div 255",
    "255-cosTab[2*y]",
    "cosTab[(4*(x-y)) and $1FF]",
    "(cosTab[2*x]+cosTab[2*y]) div 2",
    "x xor y",
};

}  // namespace

std::string_view FormulaDefinition(int32_t N) {
  // A number outside 1..24, such as 0 or 25, raises with that number in the message.
  if (N < 1 || N > FormulaCount)
    throw Exception("Formula number " + std::to_string(N) + " is out of range");
  // The view points into static string literals, so it stays valid for the whole run.
  return kDefinitions[size_t(N - 1)];
}
