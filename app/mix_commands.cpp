#include "app/mix_commands.h"

#include "app/combination.h"
#include "app/composite_alpha.h"
#include "app/formula_catalogue.h"
#include "app/formula_definitions.h"
#include "app/mix_arguments.h"
#include "app/mix_input_output.h"
#include "app/mix_jobs.h"
#include "app/mixer.h"
#include "app/pane_files.h"
#include "base/exceptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

namespace {

std::string FormulaFileName(const std::string& Folder, int32_t Formula, TOutputFormat Format) {
  const char digits[] = {char('0' + Formula / 10), char('0' + Formula % 10), '\0'};
  return Folder + "/" + digits + "." + ExtensionOf(Format);
}

// A picture's bytes are no text: written to a terminal they would garble
// it. Hint says how else to name the output.
void RefuseTerminal(const TMixToolConsole& Console, const std::string& Hint) {
  if (Console.OutIsTerminal)
    throw TUsageError{"refusing to write a picture to a terminal; redirect standard output or " + Hint,
                      false};
}

bool IsFolder(const std::string& Name) {
  struct stat info {};
  return stat(Name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Mixer's panes as the window's start-up leaves them: its own copy of B and
// a weightmap of the window's size.
void StartLikeTheWindow(TMixer& Mixer, TBitmap32& B) {
  Mixer.TexB().Assign(&B);
  Mixer.SizeWeightmap();
}

// Every formula into Folder, Jobs of them at a time, each job with a mixer
// of its own that shares A, and with Fit also B, which then has A's size
// (DrawFitted) and is only read. Each file depends only on the textures and
// its formula, so the files are the same whatever Jobs. Composite tells
// that the files show the composite alpha (composite_alpha.h): PNG files
// over an A that is not opaque; over an opaque A they are opaque.
void MixAllFormulas(TBitmap32& A, TBitmap32& B, bool Composite, const std::string& Folder,
                    TOutputFormat Format, int PngLevel, int Jobs,
                    std::optional<TStretchFilter> Fit, TStatusLine& Status,
                    const TMixToolConsole& Console) {
  EnsureFolder(Folder);
  // The composite alpha needs B's own alpha as B lies over A: with Fit, B's
  // as it is; without, taken before the weights replace it below.
  const bool png = Format == TOutputFormat::Png;
  TBitmap32 placedB;
  if (Composite && !Fit) PlaceAlphaOfB(placedB, B, WeightmapSize, WeightmapSize);
  const TBitmap32& alphaOfB = Fit ? B : placedB;
  TProgress progress(Status, FormulaCount);
  std::atomic<int32_t> next{1};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      TMixer mixer({.TexA = &A, .TexB = Fit ? &B : nullptr});
      if (Fit) {
        mixer.SizeWeightmap();
        mixer.SetFitFilter(Fit);
      } else {
        StartLikeTheWindow(mixer, B);
      }
      // The jobs already keep the cores busy; each compresses on its own.
      TPictureEncoder encoder(Format, PngLevel, Jobs > 1 ? 1 : 0);
      for (int32_t n = next++; n <= FormulaCount && !stop; n = next++) {
        mixer.ShowFormula(n);
        if (Composite)
          ApplyCompositeAlpha(mixer.Comb(), A, alphaOfB, mixer.AppliedWeights());
        else if (png)
          mixer.Comb().MakeOpaque();
        WritePicture(mixer.Comb(), FormulaFileName(Folder, n, Format), encoder, Console.Out);
        progress.Step();
      }
    } catch (...) {
      const std::lock_guard lock(failureLock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  // Without Fit every job starts from B as the first combination leaves it,
  // at the weightmap's size, so that none holds a copy of a large B.
  if (!Fit) {
    TBitmap32 weights;
    weights.SetDimensions(WeightmapSize, WeightmapSize);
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

}  // namespace

int RunMix(const std::vector<std::string>& Words, const TMixToolConsole& Console) {
  const TParsedArguments args = ParseArguments(Words, 1,
                                               {{"--formula", "formula"},
                                                {"--formula-text", "formula-text"},
                                                {"--weightmap", "weightmap"},
                                                {"--fit", "fit"},
                                                {"--filter", "filter"},
                                                {"-o", "output"},
                                                {"--output", "output"},
                                                {"--format", "format"},
                                                {"--png-level", "png-level"},
                                                {"-j", "jobs"},
                                                {"--jobs", "jobs"},
                                                {"-v", "verbose"},
                                                {"--verbose", "verbose"}},
                                               {"fit", "verbose"});
  if (args.Positional.size() != 2) throw TUsageError{"mix needs two textures, A and B"};
  const std::string* formula = args.Option("formula");
  const std::string* formulaText = args.Option("formula-text");
  const std::string* weightmap = args.Option("weightmap");
  const std::string* output = args.Option("output");
  CheckOneWeightmapSource(args);
  if (output == nullptr) throw TUsageError{"mix needs an output: -o OUT"};
  const bool all = formula != nullptr && *formula == "all";
  const int32_t number = formula != nullptr && !all ? FormulaNumber(*formula) : 0;
  std::optional<TFormulaProgram> program;
  if (formulaText != nullptr) program = FormulaProgram(*formulaText);
  std::optional<TStretchFilter> fit;
  if (args.Option("fit") != nullptr) fit = sfLinear;
  if (const std::string* name = args.Option("filter")) {
    if (!fit) throw TUsageError{"--filter chooses how --fit resamples: it needs --fit"};
    fit = FilterNamed(*name);
  }
  int jobs = std::clamp(Console.Cores, 1, MaxJobs);
  if (const std::string* text = args.Option("jobs")) jobs = JobCount(*text);
  if (all && IsStream(*output))
    throw TUsageError{"--formula all writes a folder of files; it cannot write to standard output"};
  // A folder that is there already is what its name says.
  if (all && LooksLikePictureFile(*output) && !IsFolder(*output))
    throw TUsageError{"--formula all writes a folder of " + std::to_string(FormulaCount) + " files; \"" +
                      *output + "\" looks like a picture file name"};
  const TOutputFormat format = ChooseFormat(args, *output, all);
  int pngLevel = TPNGImage::kFastestLevel;
  if (const std::string* text = args.Option("png-level")) pngLevel = PngLevel(*text, format);
  if (IsStream(*output)) RefuseTerminal(Console, "use -o FILE");
  CheckOneStandardInput({&args.Positional[0], &args.Positional[1], weightmap});

  BuildCosTab();
  TStatusLine status(Console.Err, Console.ErrIsTerminal);
  TBitmap32 a, b;
  ReadPicture(a, args.Positional[0], Console.In, status);
  ReadPicture(b, args.Positional[1], Console.In, status);
  // A PNG shows the composite alpha (composite_alpha.h), which over an
  // opaque A is opaque everywhere and needs neither B's alpha nor the
  // weights.
  const bool png = format == TOutputFormat::Png;
  const bool composite = png && !OpaqueEverywhere(a);
  if (all) {
    // With --fit, B drawn into A's size once for all the jobs, before the
    // memory is counted; B itself is not needed after that.
    TBitmap32 fittedB;
    if (fit) {
      DrawFitted(fittedB, b, a.Width(), a.Height(), *fit);
      b.MakeEmpty();
    }
    // Each job also holds at most its weightmap drawn into A's size (for a
    // PNG's composite alpha over an A that is not opaque; else only bands
    // of it).
    const uint64_t fittedWeightmap =
        fit && composite ? uint64_t(a.Width()) * uint64_t(a.Height()) * 4 : 0;
    status.Clear();
    jobs = LimitJobsToMemory(
        std::min(jobs, int(FormulaCount)),
        MemoryPerJob(a.Width(), a.Height(), png) + fittedWeightmap,
        Console.Err, Console.ErrIsTerminal, args.Option("verbose") != nullptr);
    MixAllFormulas(a, fit ? fittedB : b, composite, *output, format, pngLevel, jobs, fit, status, Console);
    return 0;
  }
  TBitmap32 picture;
  if (weightmap != nullptr) ReadPicture(picture, *weightmap, Console.In, status);
  status.ShowStep("mixing");
  // With --fit the mixer draws B into A's size a band at a time as it
  // blends. Unless the file shows the composite alpha, nothing of A is
  // needed after the mix, so B is blended over A where it lies. The
  // composite alpha needs A's alpha and B's own as B lies over A: A is kept,
  // and B is drawn whole here, as the mixer would draw it, so the mixer only
  // reads it. Without --fit B's alpha is taken before the mixer puts the
  // weights in B.
  const bool inPlace = fit && !composite;
  const bool drawB = fit && composite && (b.Width() != a.Width() || b.Height() != a.Height());
  TBitmap32 fittedB, placedB;
  if (drawB) {
    DrawFitted(fittedB, b, a.Width(), a.Height(), *fit);
    b.MakeEmpty();
  }
  TBitmap32& texB = drawB ? fittedB : b;
  if (composite && !fit) PlaceAlphaOfB(placedB, b, WeightmapSize, WeightmapSize);
  // With --fit the mixer draws B and the weightmap (a picture at its own
  // size) into A's size itself; without, it starts as the window does.
  TMixer mixer({.TexA = &a,
                .TexB = fit ? &texB : nullptr,
                .Weightmap = fit && weightmap != nullptr ? &picture : nullptr,
                .Comb = inPlace ? &a : nullptr});
  if (fit) {
    mixer.SetFitFilter(fit);
    if (weightmap == nullptr) mixer.SizeWeightmap();
  } else {
    StartLikeTheWindow(mixer, b);
    // As a load into the weightmap pane: the picture drawn into 256 x 256.
    if (weightmap != nullptr) DrawPictureIntoPane(mixer.Weightmap(), picture);
  }
  TPictureEncoder encoder(format, pngLevel);
  if (weightmap != nullptr)
    mixer.Recombine();
  else if (program)
    mixer.ShowWeights(*program);
  else
    mixer.ShowFormula(number);
  if (composite)
    ApplyCompositeAlpha(mixer.Comb(), a, fit ? texB : placedB, mixer.AppliedWeights());
  else if (png)
    mixer.Comb().MakeOpaque();
  WritePicture(mixer.Comb(), *output, encoder, Console.Out, &status);
  return 0;
}

int RunConvert(const std::vector<std::string>& Words, const TMixToolConsole& Console) {
  const TParsedArguments args = ParseArguments(
      Words, 1,
      {{"--size", "size"}, {"--filter", "filter"}, {"--format", "format"}, {"--png-level", "png-level"}});
  if (args.Positional.size() != 2) throw TUsageError{"convert needs an input and an output file"};
  TStretchFilter filter = sfNearest;
  if (const std::string* name = args.Option("filter")) filter = FilterNamed(*name);
  std::optional<std::pair<int32_t, int32_t>> size;
  if (const std::string* text = args.Option("size")) size = PictureSize(*text);
  const std::string& output = args.Positional[1];
  const TOutputFormat format = ChooseFormat(args, output, false);
  int pngLevel = TPNGImage::kFastestLevel;
  if (const std::string* text = args.Option("png-level")) pngLevel = PngLevel(*text, format);
  if (IsStream(output)) RefuseTerminal(Console, "name an output file");

  TStatusLine status(Console.Err, Console.ErrIsTerminal);
  TBitmap32 picture;
  ReadPicture(picture, args.Positional[0], Console.In, status);
  TPictureEncoder encoder(format, pngLevel);
  if (!size) {
    WritePicture(picture, output, encoder, Console.Out, &status);
    return 0;
  }
  TBitmap32 scaled;
  try {
    scaled.SetDimensions(size->first, size->second);
  } catch (const Exception& e) {
    throw TFileError{IsStream(output) ? kStandardOutput : output, e.Message()};
  }
  status.NotePicture(uint64_t(size->first) * uint64_t(size->second));
  status.ShowStep("scaling");
  picture.SetDrawMode(dmOpaque);
  picture.SetStretchFilter(filter);
  picture.DrawInto(&scaled, scaled.FullRect());
  WritePicture(scaled, output, encoder, Console.Out, &status);
  return 0;
}

int RunFormulas(const std::vector<std::string>& Words, std::ostream& Out) {
  const TParsedArguments args =
      ParseArguments(Words, 1, {{"--definitions", "definitions"}}, {"definitions"});
  if (!args.Positional.empty()) throw TUsageError{"formulas takes no argument but --definitions"};
  // The definitions one a line, the number and a tab before each, so that
  // one can be cut out and changed for --formula-text.
  const bool definitions = args.Option("definitions") != nullptr;
  for (int32_t n = 1; n <= FormulaCount; ++n) {
    if (definitions)
      Out << n << '\t' << FormulaDefinition(n) << '\n';
    else
      Out << FormulaText(n) << '\n';
  }
  return 0;
}
