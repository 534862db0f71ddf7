#include "app/mix_tool.h"

#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/safe_write.h"
#include "app/weightmap.h"
#include "pictures/bitmap.h"
#include "pictures/codec/codec_image.h"
#include "base/exceptions.h"
#include "base/file_stream.h"
#include "pictures/picture.h"
#include "pictures/picture_content.h"
#include "raster/cpu/cpu.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "quorvane-mix";
constexpr const char* kStandardInput = "standard input";
constexpr const char* kStandardOutput = "standard output";
constexpr int32_t kMaxJobs = 1024;

constexpr const char* kHelp =
    "Usage:\n"
    "  quorvane-mix mix A B (--formula N | --formula all | --weightmap FILE) -o OUT\n"
    "                   [--format bmp|png] [--jobs N]\n"
    "      Blend texture B over texture A through a weightmap, as the window does, and\n"
    "      write the combined texture. The weightmap is formula N (1..24) or a picture\n"
    "      drawn into 256 x 256. With --formula all, OUT is a folder that receives one\n"
    "      file per formula, 01.bmp to 24.bmp (or .png), made by N jobs at once (every\n"
    "      core by default); the files are the same whatever N.\n"
    "  quorvane-mix convert IN OUT [--size WxH] [--filter F] [--format bmp|png]\n"
    "      Read any picture the program reads and write it, optionally scaled to\n"
    "      W x H with filter F: nearest (default), draft, linear, cosine, spline,\n"
    "      lanczos or mitchell.\n"
    "  quorvane-mix formulas\n"
    "      List the 24 formulas as the formula box shows them.\n"
    "  quorvane-mix --help | --version\n"
    "\n"
    "Pictures read: BMP, JPEG, PNG, GIF, WebP, TIFF, icons and metafiles, by the\n"
    "file name's extension; \"-\" reads standard input, whose kind is told by its\n"
    "content. Output: a 32-bit BMP for a name ending in .bmp, a PNG with the same\n"
    "pixels and alpha for .png; --format chooses whatever the name. \"-\" writes to\n"
    "standard output (BMP unless --format png). \"--\" ends the options.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written (an empty\n"
    "picture included), 2 for a bad command line, 130 and 143 when interrupted by\n"
    "SIGINT or SIGTERM. Output files are replaced only once they are complete.\n";

// A bad command line; the message is one line.
struct TUsageError {
  std::string Message;
};

// A file that could not be read or written.
struct TFileError {
  std::string FileName;
  std::string Message;
};

// The command line after the command word: positional words in order, and
// options with their values (--name value or --name=value). "-" alone is a
// positional word; after "--" every word is.
struct ParsedArguments {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Options;

  const std::string* Option(const char* Name) const {
    const auto found = Options.find(Name);
    return found == Options.end() ? nullptr : &found->second;
  }
};

ParsedArguments Parse(const std::vector<std::string>& Words, size_t First,
                      const std::map<std::string, std::string>& Aliases) {
  ParsedArguments parsed;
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

std::string OneLine(std::string Text) {
  for (char& c : Text)
    if (c == '\n' || c == '\r') c = ' ';
  return Text;
}

std::string LowerCase(std::string Text) {
  for (char& c : Text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

bool IsStream(const std::string& Name) { return Name == "-"; }

std::string Shown(const std::string& Name) { return IsStream(Name) ? kStandardInput : Name; }

// ---- Reading ----

// Standard input is read at most once, so at most one input may name it.
void CheckOneStandardInput(const std::vector<const std::string*>& Inputs) {
  if (std::count_if(Inputs.begin(), Inputs.end(),
                    [](const std::string* n) { return n != nullptr && IsStream(*n); }) > 1)
    throw TUsageError{"only one input can be \"-\" (standard input)"};
}

void ReadStandardInput(std::istream& In, TPicture& Picture) {
  TMemoryStream data;
  char chunk[1 << 16];
  while (In.read(chunk, sizeof chunk) || In.gcount() > 0) data.Write(chunk, In.gcount());
  if (In.bad()) throw TFileError{kStandardInput, "Cannot read standard input"};
  data.SetPosition(0);
  LoadPictureFromStream(Picture, data);
}

// Reads a picture at its own size. An empty one (a zero-byte JPEG file, say)
// is an error here: there is nothing to mix or write.
void ReadPicture(TBitmap32& Bitmap, const std::string& Name, std::istream& In) {
  try {
    if (IsStream(Name)) {
      TPicture picture;
      ReadStandardInput(In, picture);
      Bitmap.Assign(&picture);
    } else {
      Bitmap.ReadPictureFile(Name);
    }
  } catch (const Exception& e) {
    throw TFileError{Shown(Name), e.Message()};
  }
  if (Bitmap.IsEmpty()) throw TFileError{Shown(Name), "the picture is empty"};
}

// ---- Writing ----

enum class TOutputFormat { Bmp, Png };

const char* ExtensionOf(TOutputFormat Format) { return Format == TOutputFormat::Bmp ? "bmp" : "png"; }

std::optional<TOutputFormat> FormatNamed(const std::string& Name) {
  const std::string name = LowerCase(Name);
  if (name == "bmp") return TOutputFormat::Bmp;
  if (name == "png") return TOutputFormat::Png;
  return std::nullopt;
}

// --format when given; else the output name's extension, where a folder and
// standard output take BMP.
TOutputFormat ChooseFormat(const ParsedArguments& Args, const std::string& Output, bool Folder) {
  if (const std::string* chosen = Args.Option("format")) {
    if (auto format = FormatNamed(*chosen)) return *format;
    throw TUsageError{"format must be bmp or png, not \"" + *chosen + "\""};
  }
  if (Folder || IsStream(Output)) return TOutputFormat::Bmp;
  const size_t slash = Output.find_last_of('/');
  const size_t dot = Output.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    if (auto format = FormatNamed(Output.substr(dot + 1))) return *format;
  throw TUsageError{"cannot tell the output format from \"" + Output +
                   "\": name it .bmp or .png, or choose with --format bmp or --format png"};
}

// Encodes pictures in one output format through a platform bitmap that keeps
// its storage from one picture of a size to the next: a job that writes
// many files allocates it once.
class PictureEncoder {
public:
  explicit PictureEncoder(TOutputFormat Format)
      : bitmap_(Format == TOutputFormat::Bmp ? std::make_unique<TBitmap>()
                                              : std::make_unique<TPNGImage>()) {}

  void Encode(TBitmap32& Bitmap, TStream& Stream) {
    bitmap_->Assign(&Bitmap);
    bitmap_->SaveToStream(Stream);
  }

private:
  std::unique_ptr<TBitmap> bitmap_;
};

void WritePicture(TBitmap32& Bitmap, const std::string& Name, PictureEncoder& Encoder,
                  std::ostream& Out) {
  const std::string shown = IsStream(Name) ? kStandardOutput : Name;
  // Never a zero-byte file: the inputs were checked, this keeps it so.
  if (Bitmap.IsEmpty()) throw TFileError{shown, "the picture is empty"};
  try {
    if (IsStream(Name)) {
      TMemoryStream encoded;
      Encoder.Encode(Bitmap, encoded);
      Out.write(reinterpret_cast<const char*>(encoded.Memory()), std::streamsize(encoded.Size()));
      Out.flush();
      if (!Out) throw TFileError{shown, "Cannot write to standard output"};
    } else {
      WriteFileSafely(Name, [&](const std::string& Temporary) {
        TFileStream file(Temporary, fmCreate);
        Encoder.Encode(Bitmap, file);
      });
    }
  } catch (const Exception& e) {
    throw TFileError{shown, e.Message()};
  }
}

// ---- mix ----

int32_t FormulaNumber(const std::string& Text) {
  const auto n = ParseInt(Text);
  if (!n || *n < 1 || *n > FormulaCount)
    throw TUsageError{"formula must be a number from 1 to 24 or \"all\", not \"" + Text + "\""};
  return *n;
}

void EnsureFolder(const std::string& Folder) {
  if (mkdir(Folder.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (stat(Folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw TFileError{Folder, "Not a folder"};
  }
  throw TFileError{Folder, std::string("Cannot create folder: ") + std::strerror(errno)};
}

std::string FormulaFileName(const std::string& Folder, int32_t Formula, TOutputFormat Format) {
  const char digits[] = {char('0' + Formula / 10), char('0' + Formula % 10), '\0'};
  return Folder + "/" + digits + "." + ExtensionOf(Format);
}

// The window's textures and weightmap, as its start-up leaves them, with
// the combined texture: one set per job.
struct TMixer {
  TBitmap32* TexA;
  TBitmap32 TexB, Weightmap, Comb;

  TMixer(TBitmap32& A, TBitmap32& B) : TexA(&A) {
    TexB.Assign(&B);
    Weightmap.SetDimensions(256, 256);
  }

  TBitmap32& Mix() {
    Recombine({TexA, &TexB, &Weightmap, &Comb});
    return Comb;
  }

  TBitmap32& Mix(int32_t Formula) {
    RenderWeightmap(Weightmap, FormulaEntry(Formula));
    return Mix();
  }

  // As a load into the weightmap pane: the picture drawn into 256 x 256.
  TBitmap32& Mix(TBitmap32& Picture) {
    Picture.DrawInto(&Weightmap, Weightmap.FullRect());
    return Mix();
  }
};

// done/total on one line of a terminal, rewritten as the count goes up.
class Progress {
public:
  Progress(std::ostream& Err, bool Shown, int Total) : err_(Err), shown_(Shown), total_(Total) {
    Show();
  }

  void Step() {
    const std::lock_guard lock(lock_);
    ++done_;
    Show();
  }

  // Ends the line, also when the work stopped short.
  void End() {
    if (shown_) err_ << '\n' << std::flush;
  }

private:
  void Show() {
    if (!shown_) return;
    std::ostringstream line;
    line << '\r' << kProgram << ": " << done_ << '/' << total_;
    err_ << line.str() << std::flush;
  }

  std::ostream& err_;
  bool shown_;
  int total_;
  int done_ = 0;
  std::mutex lock_;
};

// Every formula into Folder, Jobs of them at a time. Each file depends only
// on the textures and its formula, so the files are the same whatever Jobs.
void MixAllFormulas(TBitmap32& A, TBitmap32& B, const std::string& Folder, TOutputFormat Format,
                    int Jobs, const TMixToolConsole& Console) {
  EnsureFolder(Folder);
  Progress progress(Console.Err, Console.ErrIsTerminal, FormulaCount);
  std::atomic<int32_t> next{1};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      TMixer mixer(A, B);
      PictureEncoder encoder(Format);
      for (int32_t n = next++; n <= FormulaCount && !stop; n = next++) {
        WritePicture(mixer.Mix(n), FormulaFileName(Folder, n, Format), encoder, Console.Out);
        progress.Step();
      }
    } catch (...) {
      const std::lock_guard lock(failureLock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  // Every job starts from B as the first combination leaves it, at the
  // weightmap's size, so that none holds a copy of a large B.
  {
    TBitmap32 weights;
    weights.SetDimensions(256, 256);
    WeightToAlpha(&B, &weights);
  }
  std::vector<std::thread> helpers;
  try {
    for (int i = 1; i < std::min(Jobs, int(FormulaCount)); ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  progress.End();
  if (failure) std::rethrow_exception(failure);
}

int RunMix(const std::vector<std::string>& Words, const TMixToolConsole& Console) {
  const ParsedArguments args = Parse(Words, 1,
                                     {{"--formula", "formula"},
                                      {"--weightmap", "weightmap"},
                                      {"-o", "output"},
                                      {"--output", "output"},
                                      {"--format", "format"},
                                      {"-j", "jobs"},
                                      {"--jobs", "jobs"}});
  if (args.Positional.size() != 2) throw TUsageError{"mix needs two textures, A and B"};
  const std::string* formula = args.Option("formula");
  const std::string* weightmap = args.Option("weightmap");
  const std::string* output = args.Option("output");
  if ((formula == nullptr) == (weightmap == nullptr))
    throw TUsageError{"mix needs either --formula or --weightmap"};
  if (output == nullptr) throw TUsageError{"mix needs an output: -o OUT"};
  const bool all = formula != nullptr && *formula == "all";
  const int32_t number = formula != nullptr && !all ? FormulaNumber(*formula) : 0;
  int jobs = std::clamp(Console.Cores, 1, kMaxJobs);
  if (const std::string* text = args.Option("jobs")) {
    const auto n = ParseInt(*text);
    if (!n || *n < 1 || *n > kMaxJobs)
      throw TUsageError{"jobs must be a number from 1 to 1024, not \"" + *text + "\""};
    jobs = *n;
  }
  if (all && IsStream(*output))
    throw TUsageError{"--formula all writes a folder of files; it cannot write to standard output"};
  const TOutputFormat format = ChooseFormat(args, *output, all);
  CheckOneStandardInput({&args.Positional[0], &args.Positional[1], weightmap});

  BuildCosTab();
  TBitmap32 a, b;
  ReadPicture(a, args.Positional[0], Console.In);
  ReadPicture(b, args.Positional[1], Console.In);
  if (all) {
    MixAllFormulas(a, b, *output, format, jobs, Console);
    return 0;
  }
  TMixer mixer(a, b);
  PictureEncoder encoder(format);
  if (weightmap != nullptr) {
    TBitmap32 picture;
    ReadPicture(picture, *weightmap, Console.In);
    WritePicture(mixer.Mix(picture), *output, encoder, Console.Out);
  } else {
    WritePicture(mixer.Mix(number), *output, encoder, Console.Out);
  }
  return 0;
}

// ---- convert ----

const std::map<std::string, TStretchFilter>& FilterNames() {
  static const std::map<std::string, TStretchFilter> names = {
      {"nearest", sfNearest}, {"draft", sfDraft},     {"linear", sfLinear},
      {"cosine", sfCosine},   {"spline", sfSpline},   {"lanczos", sfLanczos},
      {"mitchell", sfMitchell},
  };
  return names;
}

int RunConvert(const std::vector<std::string>& Words, const TMixToolConsole& Console) {
  const ParsedArguments args =
      Parse(Words, 1, {{"--size", "size"}, {"--filter", "filter"}, {"--format", "format"}});
  if (args.Positional.size() != 2) throw TUsageError{"convert needs an input and an output file"};

  TStretchFilter filter = sfNearest;
  if (const std::string* name = args.Option("filter")) {
    const auto found = FilterNames().find(*name);
    if (found == FilterNames().end()) throw TUsageError{"unknown filter \"" + *name + "\""};
    filter = found->second;
  }
  std::optional<std::pair<int32_t, int32_t>> size;
  if (const std::string* text = args.Option("size")) {
    const size_t x = text->find_first_of("xX");
    const auto w = x == std::string::npos ? std::nullopt : ParseInt(std::string_view(*text).substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : ParseInt(std::string_view(*text).substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > 65536 || *h > 65536)
      throw TUsageError{"size must be WxH with W and H from 1 to 65536, not \"" + *text + "\""};
    size = std::pair{*w, *h};
  }
  const std::string& output = args.Positional[1];
  const TOutputFormat format = ChooseFormat(args, output, false);

  TBitmap32 picture;
  ReadPicture(picture, args.Positional[0], Console.In);
  PictureEncoder encoder(format);
  if (!size) {
    WritePicture(picture, output, encoder, Console.Out);
    return 0;
  }
  TBitmap32 scaled;
  try {
    scaled.SetDimensions(size->first, size->second);
  } catch (const Exception& e) {
    throw TFileError{IsStream(output) ? kStandardOutput : output, e.Message()};
  }
  picture.SetDrawMode(dmOpaque);
  picture.SetStretchFilter(filter);
  picture.DrawInto(&scaled, scaled.FullRect());
  WritePicture(scaled, output, encoder, Console.Out);
  return 0;
}

int RunFormulas(const std::vector<std::string>& Words, std::ostream& Out) {
  if (Words.size() > 1) throw TUsageError{"formulas takes no arguments"};
  for (int32_t n = 1; n <= FormulaCount; ++n) Out << FormulaText(n) << '\n';
  return 0;
}

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(int(std::thread::hardware_concurrency()), 1);
}

int RunMixTool(const std::vector<std::string>& Arguments, const TMixToolConsole& Console) {
  std::ostream& Err = Console.Err;
  try {
    if (Arguments.empty()) throw TUsageError{"no command given"};
    const std::string& command = Arguments[0];
    if (command == "--help" || command == "-h") {
      Console.Out << kHelp;
      return 0;
    }
    if (command == "--version") {
      Console.Out << kProgram << ' ' << QUORVANE_VERSION << "\nprocessor level: " << CpuLevelName() << '\n';
      return 0;
    }
    if (command == "mix") return RunMix(Arguments, Console);
    if (command == "convert") return RunConvert(Arguments, Console);
    if (command == "formulas") return RunFormulas(Arguments, Console.Out);
    throw TUsageError{"unknown command \"" + command + "\""};
  } catch (const TUsageError& e) {
    Err << kProgram << ": " << e.Message << " (see " << kProgram << " --help)\n";
    return kExitUsageError;
  } catch (const TFileError& e) {
    Err << kProgram << ": " << e.FileName << ": " << OneLine(e.Message) << '\n';
    return kExitFileError;
  } catch (const std::exception& e) {
    // Anything else that stopped the work, such as memory for a huge picture.
    Err << kProgram << ": " << OneLine(e.what()) << '\n';
    return kExitFileError;
  }
}

int RunMixTool(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::istringstream nothing;
  return RunMixTool(Arguments, {nothing, Out, Err, false, AvailableCores()});
}
