#include "app/mix_arguments.h"

#include "app/formula_catalogue.h"
#include "base/file_names.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace {

std::optional<TOutputFormat> FormatNamed(const std::string& Name) {
  const std::string name = LowerCase(Name);
  if (name == "bmp") return TOutputFormat::Bmp;
  if (name == "png") return TOutputFormat::Png;
  return std::nullopt;
}

}  // namespace

const std::string* TParsedArguments::Option(const char* Name) const {
  const auto found = Options.find(Name);
  return found == Options.end() ? nullptr : &found->second;
}

TParsedArguments ParseArguments(const std::vector<std::string>& Words, size_t First,
                                const std::map<std::string, std::string>& Aliases,
                                const std::set<std::string>& Flags) {
  TParsedArguments parsed;
  bool options = true;
  for (size_t i = First; i < Words.size(); ++i) {
    std::string word = Words[i];
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (!options || word.size() < 2 || word[0] != '-') {
      parsed.Positional.push_back(word);
      continue;
    }
    std::optional<std::string> value;
    if (const size_t eq = word.find('='); eq != std::string::npos && word.starts_with("--")) {
      value = word.substr(eq + 1);
      word.resize(eq);
    }
    const auto alias = Aliases.find(word);
    if (alias == Aliases.end()) throw TUsageError{"unknown option \"" + word + "\""};
    if (Flags.contains(alias->second)) {
      if (value) throw TUsageError{"option \"" + word + "\" takes no value"};
      value = "";
    }
    if (!value) {
      if (i + 1 >= Words.size()) throw TUsageError{"option \"" + word + "\" needs a value"};
      value = Words[++i];
    }
    if (!parsed.Options.emplace(alias->second, *value).second)
      throw TUsageError{"option \"" + word + "\" given twice"};
  }
  return parsed;
}

std::optional<int32_t> ParseInt(std::string_view Text) {
  int32_t value = 0;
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
    std::string lines = FormatFormulaError(Text, e);
    lines.pop_back();
    throw TUsageError{lines};
  }
}

void CheckOneWeightmapSource(const TParsedArguments& Args) {
  std::vector<std::string> given;
  for (const char* name : {"formula", "formula-text", "weightmap"})
    if (Args.Option(name) != nullptr) given.push_back(std::string("--") + name);
  if (given.empty()) throw TUsageError{"mix needs --formula, --formula-text or --weightmap"};
  if (given.size() == 1) return;
  std::string named = given[0];
  for (size_t i = 1; i < given.size(); ++i)
    named += (i + 1 == given.size() ? " and " : ", ") + given[i];
  throw TUsageError{named + " were given: only one of --formula, --formula-text and --weightmap "
                    "may be given"};
}

int32_t JobCount(const std::string& Text) {
  const auto n = ParseInt(Text);
  if (!n || *n < 1 || *n > MaxJobs)
    throw TUsageError{"jobs must be a number from 1 to 1024, not \"" + Text + "\""};
  return *n;
}

std::pair<int32_t, int32_t> PictureSize(const std::string& Text) {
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
  const auto found = filters.find(Name);
  if (found == filters.end()) throw TUsageError{"unknown filter \"" + Name + "\""};
  return found->second;
}

TOutputFormat ChooseFormat(const TParsedArguments& Args, const std::string& Output, bool Folder) {
  if (const std::string* chosen = Args.Option("format")) {
    if (auto format = FormatNamed(*chosen)) return *format;
    throw TUsageError{"format must be bmp or png, not \"" + *chosen + "\""};
  }
  if (Folder || IsStream(Output)) return TOutputFormat::Bmp;
  if (auto format = FormatNamed(FileExtension(Output))) return *format;
  throw TUsageError{"cannot tell the output format from \"" + Output +
                   "\": name it .bmp or .png, or choose with --format bmp or --format png"};
}

void CheckOneStandardInput(const std::vector<const std::string*>& Inputs) {
  if (std::count_if(Inputs.begin(), Inputs.end(),
                    [](const std::string* n) { return n != nullptr && IsStream(*n); }) > 1)
    throw TUsageError{"only one input can be \"-\" (standard input)"};
}
