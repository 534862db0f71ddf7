#pragma once

// quorvane-mix: reading the command line. Every fault found here is a
// TUsageError, reported before any picture is read.

#include "app/formula_text.h"
#include "app/mix_input_output.h"
#include "raster/bitmap/bitmap32.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A bad command line. The message is one line, or for a formula that does
// not parse the lines of FormatFormulaError, without the last line break.
// SeeHelp adds the pointer to --help; a message that already says what to do
// goes without it.
struct TUsageError {
  std::string Message;
  bool SeeHelp = true;
};

// The command line after the command word: positional words in order, and
// options with their values, where a flag (an option named in Flags) has
// none and holds "". As GNU tools read them: a long option takes its value
// as the next word or after "=" (--format png, --format=png) and may be
// shortened to any prefix that names only one (--weight for --weightmap; an
// exact name wins over longer ones it begins); a short option takes the next
// word or the rest of its own (-o x.png, -ox.png, -j4), and short flags may
// share a word with the option after them (-vj4). "-" alone is a positional
// word; after "--" every word is.
struct TParsedArguments {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Options;

  // The value of option Name (as Aliases named it), or null.
  const std::string* Option(const char* Name) const;
};

// Words from index First on; Aliases maps each option word the command
// takes (such as "-o" and "--output") to the name it is kept under, Flags
// holds the names of those that take no value. An unknown option, a prefix
// of more than one (naming them), one without its value, a flag with one and
// an option given twice raise.
TParsedArguments ParseArguments(const std::vector<std::string>& Words, size_t First,
                                const std::map<std::string, std::string>& Aliases,
                                const std::set<std::string>& Flags = {});

// The whole of Text as a decimal number, else nothing.
std::optional<int32_t> ParseInt(std::string_view Text);

// The N of --formula N, 1..FormulaCount.
int32_t FormulaNumber(const std::string& Text);

// The program of --formula-text; a text that does not parse raises with the
// formula, a caret under where it went wrong and what was expected there.
TFormulaProgram FormulaProgram(const std::string& Text);

// mix takes its weightmap from exactly one of --formula, --formula-text and
// --weightmap; more than one raises as CheckAtMostOne does, none raises too.
void CheckOneWeightmapSource(const TParsedArguments& Args);

// At most one of the options kept under Names may be given; two or more
// raise, naming them ("--formula and --weightmap cannot be given together;
// give only one").
void CheckAtMostOne(const TParsedArguments& Args, std::initializer_list<const char*> Names);

// Whether Name ends in the extension of a picture kind the program reads or
// writes (".png", ".jpg", ...), so that a user who gives it most likely
// means a picture file.
bool LooksLikePictureFile(const std::string& Name);

// The N of --jobs N, 1..MaxJobs.
inline constexpr int32_t MaxJobs = 1024;
int32_t JobCount(const std::string& Text);

// The WxH of --size, each side 1..65536.
std::pair<int32_t, int32_t> PictureSize(const std::string& Text);

// The F of --filter: nearest, draft, linear, cosine, spline, lanczos or
// mitchell.
TStretchFilter FilterNamed(const std::string& Name);

// The N of --png-level, 0..9, for a PNG output; given for a BMP output it
// raises, as it would change nothing.
int PngLevel(const std::string& Text, TOutputFormat Format);

// --format when given; else the output name's extension, where a folder
// and standard output take BMP.
TOutputFormat ChooseFormat(const TParsedArguments& Args, const std::string& Output, bool Folder);

// Standard input is read at most once, so at most one input may name it;
// a null entry is an input not given.
void CheckOneStandardInput(const std::vector<const std::string*>& Inputs);
