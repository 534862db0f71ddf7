#pragma once

#include <array>
#include <string>

// The symbol faces' characters 0x20..0xFF as Unicode; 0 where the face
// has none.
using TSymbolCodes = std::array<char32_t, 224>;

// A face whose characters are its own codes rather than letters, with the
// family that draws their Unicode equivalents.
struct TSymbolFace {
  const char* Name;  // lower case
  const char* Family;
  const TSymbolCodes* Codes;
};

// The symbol face (Symbol, MT Extra, Wingdings, Webdings) of the face name
// LowerCaseName, or null.
const TSymbolFace* FindSymbolFace(const std::string& LowerCaseName);

// Symbol's codes, which narrow text of the symbol character set also takes
// in a face of no table of its own.
const TSymbolCodes& SymbolCodes();
