/*
 * Turns the words of a command line into checked values, each fault raised as a TUsageError.
 * ParseArguments splits the words into positional words and named option values, using
 * FindLongOption to resolve shortened long options. Option then looks values up by the name they
 * are kept under. The remaining functions each turn one option's text into a typed value or check
 * how options combine, so a caller parses once and then converts or checks option by option.
 */
#include "app/mix_arguments.h"

#include "app/formula_catalogue.h"
#include "base/file_names.h"
#include "pictures/picture_formats.h"
#include "pictures/png/png_image.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace {

// Compared after LowerCase, so "PNG" and "Png" both choose PNG; any other name gives nothing for
// the caller to report.
std::optional<TOutputFormat> FormatNamed(const std::string& Name) {
  const std::string name = LowerCase(Name);
  if (name == "bmp") return TOutputFormat::Bmp;
  if (name == "png") return TOutputFormat::Png;
  return std::nullopt;
}

}  // namespace

// The key is the kept name ("output"), never the word the user typed ("-o"); a flag that was given
// yields a pointer to "".
const std::string* TParsedArguments::Option(const char* Name) const {
  const auto found = Options.find(Name);
  return found == Options.end() ? nullptr : &found->second;
}

namespace {

using TAliases = std::map<std::string, std::string>;

// The entry of the long option Word names: its own, else the one long
// option it is a prefix of. Candidates that are kept under one name are one
// option.
TAliases::const_iterator FindLongOption(const std::string& Word, const TAliases& Aliases) {
  // An exact key wins before any prefix search, so a long option that begins a longer one can
  // still be chosen.
  if (const auto exact = Aliases.find(Word); exact != Aliases.end()) return exact;
  // The map is sorted, so every key starting with Word follows lower_bound contiguously. For
  // "--for" with keys "--format", "--formula" and "--formula-text", all three are candidates under
  // different names, and the error lists them in that order.
  std::vector<TAliases::const_iterator> candidates;
  for (auto it = Aliases.lower_bound(Word); it != Aliases.end() && it->first.starts_with(Word); ++it)
    if (candidates.empty() || candidates.front()->second != it->second) candidates.push_back(it);
  if (candidates.empty()) throw TUsageError{"unknown option \"" + Word + "\""};
  if (candidates.size() > 1) {
    std::string names;
    for (const auto& candidate : candidates) names += (names.empty() ? "" : ", ") + candidate->first;
    throw TUsageError{"option \"" + Word + "\" is ambiguous: " + names};
  }
  return candidates.front();
}

}  // namespace

// Duplicates are judged by kept name, so "-o a -o b" and "-o a --output b" both raise "given
// twice".
TParsedArguments ParseArguments(const std::vector<std::string>& Words, size_t First,
                                const TAliases& Aliases, const std::set<std::string>& Flags) {
  TParsedArguments parsed;
  // Keeps the value of the option Word (as the user wrote it) names; the
  // value is null for a flag.
  const auto keep = [&](const std::string& Word, const std::string& Name,
                        const std::optional<std::string>& Value) {
    // emplace leaves an existing entry alone and reports false, which is how a second use of the
    // same name is caught.
    if (!parsed.Options.emplace(Name, Value.value_or("")).second)
      throw TUsageError{"option \"" + Word + "\" given twice"};
  };
  const auto nextWord = [&](size_t& I, const std::string& Word) {
    if (I + 1 >= Words.size()) throw TUsageError{"option \"" + Word + "\" needs a value"};
    return Words[++I];
  };
  // Turned off by the first "--"; a later "--" is then an ordinary positional word.
  bool options = true;
  for (size_t i = First; i < Words.size(); ++i) {
    std::string word = Words[i];
    if (options && word == "--") {
      options = false;
      continue;
    }
    // A single "-" fails the size test and so stays positional.
    if (!options || word.size() < 2 || word[0] != '-') {
      parsed.Positional.push_back(word);
      continue;
    }
    if (word.starts_with("--")) {
      std::optional<std::string> value;
      // Split at the first "="; "--format=" gives an empty value rather than taking the next word.
      if (const size_t eq = word.find('='); eq != std::string::npos) {
        value = word.substr(eq + 1);
        word.resize(eq);
      }
      const auto option = FindLongOption(word, Aliases);
      // The check uses the resolved name, so a shortened flag such as "--verb" is treated like
      // "--verbose".
      if (Flags.contains(option->second)) {
        if (value) throw TUsageError{"option \"" + word + "\" takes no value"};
      } else if (!value) {
        value = nextWord(i, word);
      }
      // Word has lost its "=value" here, so messages quote only the option as typed.
      keep(word, option->second, value);
      continue;
    }
    // Short options: flags one letter each, until one that takes a value,
    // which is the rest of the word or else the next word.
    for (size_t at = 1; at < word.size(); ++at) {
      // For "-vj4": "-v" is a flag and is kept, then "-j" takes the rest "4" and the loop stops.
      const std::string letter = std::string("-") + word[at];
      const auto option = Aliases.find(letter);
      // The message quotes the whole word when its first letter is unknown, and the letter within
      // the word otherwise.
      if (option == Aliases.end())
        throw TUsageError{at == 1 ? "unknown option \"" + word + "\""
                                  : "unknown option \"" + letter + "\" in \"" + word + "\""};
      if (Flags.contains(option->second)) {
        keep(letter, option->second, std::nullopt);
        continue;
      }
      // When the letter ends the word, as in "-j 4", the value is the next word.
      keep(letter, option->second, at + 1 < word.size() ? word.substr(at + 1) : nextWord(i, letter));
      break;
    }
  }
  return parsed;
}

// Names are kept names; the message adds "--" to each, giving for example "--formula,
// --formula-text and --weightmap".
void CheckAtMostOne(const TParsedArguments& Args, std::initializer_list<const char*> Names) {
  std::vector<std::string> given;
  for (const char* name : Names)
    if (Args.Option(name) != nullptr) given.push_back(std::string("--") + name);
  // Zero or one given is allowed.
  if (given.size() < 2) return;
  std::string named = given[0];
  for (size_t i = 1; i < given.size(); ++i) named += (i + 1 == given.size() ? " and " : ", ") + given[i];
  throw TUsageError{named + " cannot be given together; give only one"};
}

bool LooksLikePictureFile(const std::string& Name) {
  const std::string extension = FileExtension(Name);
  // True for an extension that is an output format or one FindPictureFormat recognises; a name
  // with no extension is false.
  return !extension.empty() && (FormatNamed(extension) || FindPictureFormat(extension) != nullptr);
}

std::optional<int32_t> ParseInt(std::string_view Text) {
  int32_t value = 0;
  // from_chars accepts a leading "-" but no "+" or spaces; an empty text, a value out of int32_t
  // range or trailing text such as "4x" all give nothing.
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

int32_t FormulaNumber(const std::string& Text) {
  const auto n = ParseInt(Text);
  if (!n || *n < 1 || *n > FormulaCount)
    throw TUsageError{"formula must be a number from 1 to 24 or \"all\", not \"" + Text + "\""};
  return *n;
}

TFormulaProgram FormulaProgram(const std::string& Text) {
  try {
    return TFormulaProgram(Text);
  } catch (const EFormulaSyntax& e) {
    // The pop_back drops the formatted text's final character, its last line break.
    std::string lines = FormatFormulaError(Text, e);
    lines.pop_back();
    throw TUsageError{lines};
  }
}

void CheckOneWeightmapSource(const TParsedArguments& Args) {
  // The "at most one" check runs first, so giving two sources reports the clash rather than a
  // missing source.
  CheckAtMostOne(Args, {"formula", "formula-text", "weightmap"});
  if (Args.Option("formula") == nullptr && Args.Option("formula-text") == nullptr &&
      Args.Option("weightmap") == nullptr)
    throw TUsageError{"mix needs --formula, --formula-text or --weightmap"};
}

int32_t JobCount(const std::string& Text) {
  // Bounds are 1..MaxJobs inclusive; zero and negative numbers raise.
  const auto n = ParseInt(Text);
  if (!n || *n < 1 || *n > MaxJobs)
    throw TUsageError{"jobs must be a number from 1 to 1024, not \"" + Text + "\""};
  return *n;
}

int PngLevel(const std::string& Text, TOutputFormat Format) {
  // The format is checked before the number, so even a malformed level given with BMP output
  // reports the format clash.
  if (Format != TOutputFormat::Png)
    throw TUsageError{"--png-level sets how hard a PNG is compressed, but the output is BMP"};
  const auto n = ParseInt(Text);
  if (!n || *n < TPNGImage::kStoredLevel || *n > TPNGImage::kSmallestLevel)
    throw TUsageError{"--png-level must be a number from 0 to 9, not \"" + Text + "\""};
  return *n;
}

std::pair<int32_t, int32_t> PictureSize(const std::string& Text) {
  // Splits at the first 'x' or 'X': "640x480" gives 640 by 480; "640x" and "10x20x30" fail to
  // parse and raise.
  const size_t x = Text.find_first_of("xX");
  const auto w = x == std::string::npos ? std::nullopt : ParseInt(std::string_view(Text).substr(0, x));
  const auto h = x == std::string::npos ? std::nullopt : ParseInt(std::string_view(Text).substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > 65536 || *h > 65536)
    throw TUsageError{"size must be WxH with W and H from 1 to 65536, not \"" + Text + "\""};
  return {*w, *h};
}

TStretchFilter FilterNamed(const std::string& Name) {
  static const std::map<std::string, TStretchFilter> filters = {
      {"nearest", sfNearest}, {"draft", sfDraft},     {"linear", sfLinear},
      {"cosine", sfCosine},   {"spline", sfSpline},   {"lanczos", sfLanczos},
      {"mitchell", sfMitchell},
  };
  // Unlike FormatNamed, lookup is case-sensitive.
  const auto found = filters.find(Name);
  if (found == filters.end()) throw TUsageError{"unknown filter \"" + Name + "\""};
  return found->second;
}

TOutputFormat ChooseFormat(const TParsedArguments& Args, const std::string& Output, bool Folder) {
  // An explicit --format overrides whatever the output name's extension says.
  if (const std::string* chosen = Args.Option("format")) {
    if (auto format = FormatNamed(*chosen)) return *format;
    throw TUsageError{"format must be bmp or png, not \"" + *chosen + "\""};
  }
  // A folder or standard output has no extension to go by, so both default to BMP.
  if (Folder || IsStream(Output)) return TOutputFormat::Bmp;
  if (auto format = FormatNamed(FileExtension(Output))) return *format;
  throw TUsageError{"cannot tell the output format from \"" + Output +
                   "\": name it .bmp or .png, or choose with --format bmp or --format png"};
}

void CheckOneStandardInput(const std::vector<const std::string*>& Inputs) {
  // Null entries are skipped; names other than "-" never count.
  if (std::count_if(Inputs.begin(), Inputs.end(),
                    [](const std::string* n) { return n != nullptr && IsStream(*n); }) > 1)
    throw TUsageError{"only one input can be \"-\" (standard input)"};
}
