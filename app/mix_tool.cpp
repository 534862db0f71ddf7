/*
 * Dispatches a command line to mix, convert or formulas, or answers --help and --version itself,
 * and turns every failure into a message on Err and an exit status. Usage errors become one
 * prefixed line per message line and status 2; file errors name the file; any other standard
 * exception is reported on one line with status 1. The second RunMixTool gives an empty input, no
 * terminal and every available core.
 */
#include "app/mix_tool.h"

#include "app/mix_arguments.h"
#include "app/mix_commands.h"
#include "app/mix_input_output.h"
#include "raster/cpu/cpu.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <ostream>
#include <sstream>
#include <string_view>
#include <thread>

#ifndef QUORVANE_VERSION
// With no version set at build time, --version reports "unknown".
#define QUORVANE_VERSION "unknown"
#endif

namespace {

// Written to Out with status 0, so it can be piped or paged.
constexpr const char* kHelp =
    "Usage:\n"
    "  quorvane-mix mix A B (--formula N | --formula all | --formula-text EXPR |\n"
    "                        --weightmap FILE) -o OUT\n"
    "                   [--fit [--filter F]] [--format bmp|png] [--png-level L]\n"
    "                   [--jobs N] [--verbose]\n"
    "      Blend texture B over texture A through a weightmap, as the window does, and\n"
    "      write the combined texture. The weightmap is formula N (1..24), the formula\n"
    "      EXPR of x and y (below), or a picture drawn into 256 x 256; only one of\n"
    "      the three may be given. With --formula all, OUT is a folder that receives\n"
    "      one file per formula, 01.bmp to 24.bmp (or .png), made by N jobs at once\n"
    "      (every core by default, fewer where the memory would not hold them); the\n"
    "      files are the same whatever N. --verbose (-v) says how many jobs run.\n"
    "      Without --fit, B is blended over the top-left 256 x 256 of A only. With\n"
    "      --fit, B and the weightmap (a picture at its own size) are first resampled\n"
    "      to A's size with filter F, linear by default (the names of convert's\n"
    "      --filter), and B is blended over the whole of A.\n"
    "  quorvane-mix convert IN OUT [--size WxH] [--filter F] [--format bmp|png]\n"
    "                              [--png-level L]\n"
    "      Read any picture the program reads and write it, optionally scaled to\n"
    "      W x H with filter F: nearest (default), draft, linear, cosine, spline,\n"
    "      lanczos or mitchell.\n"
    "  quorvane-mix formulas [--definitions]\n"
    "      List the 24 formulas as the formula box shows them. With --definitions,\n"
    "      what each computes, written for --formula-text: one a line, the number,\n"
    "      a tab and the formula.\n"
    "  quorvane-mix --help | --version\n"
    "\n"
    "Formulas of --formula-text give each pixel's weight from its column x (0 at\n"
    "the left) and y (0 at the bottom), both 0..255. They take integers (decimal,\n"
    "or hexadecimal after $), x, y, cosTab[i], min(a,b), max(a,b), abs(a),\n"
    "clamp(a) (to 0..255) and brackets; * / div mod and shl shr bind before\n"
    "+ - or xor, and a sign before either. The values are 32-bit integers: / and\n"
    "div cut toward zero, mod takes the sign of the number divided, and a\n"
    "division or mod by zero gives 0. The weight is the value limited to 0..255.\n"
    "Example, a round spot: --formula-text \"255 - ((x-128)*(x-128) + (y-128)*(y-128)) div 64\".\n"
    "\n"
    "Pictures read: BMP, JPEG, PNG, GIF, WebP, TIFF, icons and metafiles, by the\n"
    "file name's extension; \"-\" reads standard input, whose kind is told by its\n"
    "content. Output: a 32-bit BMP for a name ending in .bmp, a PNG for .png;\n"
    "--format chooses whatever the name. A mix's PNG shows B over A through the\n"
    "weightmap, opaque wherever A is. \"-\" writes to standard output (BMP unless\n"
    "--format png), never to a terminal. --png-level L sets a PNG's compression:\n"
    "0 (none) to 9 (most often the smallest file, many times slower); 1, the\n"
    "fastest, is the default. Long options may be shortened to any unambiguous\n"
    "prefix; short ones take their value stuck on (-oout.png, -j4).\n"
    "\"--\" ends the options.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written (an empty\n"
    "picture included), 2 for a bad command line, 129, 130 and 143 when ended by\n"
    "SIGHUP, SIGINT or SIGTERM. Output files are replaced only once they are\n"
    "complete; an existing one keeps its mode, owner and extended attributes, a\n"
    "symbolic link stays a link to the new file.\n";

// Keeps each error to one line on Err: "bad\nheader" becomes "bad header".
std::string OneLine(std::string Text) {
  for (char& c : Text)
    if (c == '\n' || c == '\r') c = ' ';
  return Text;
}

}  // namespace

// The affinity mask counts only the CPUs this process may run on; hardware_concurrency can report
// 0, hence the floor of 1.
int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(int(std::thread::hardware_concurrency()), 1);
}

int RunMixTool(const std::vector<std::string>& Arguments, const TMixToolConsole& Console) {
  std::ostream& Err = Console.Err;
  try {
    // An empty command line is a usage error, status 2.
    if (Arguments.empty()) throw TUsageError{"no command given"};
    const std::string& command = Arguments[0];
    // Only as the first argument, before any command, are these answered here.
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
    // Every line named, so that a formula and the caret under it line up.
    std::string_view rest = e.Message;
    // Each line gets the prefix: "x +\n    ^" prints "quorvane-mix: x +" and "quorvane-mix:
    // ^", so the caret stays under its character. The last part, after the final newline, takes
    // the help hint.
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
      Err << kProgram << ": " << rest.substr(0, end) << '\n';
    Err << kProgram << ": " << rest;
    if (e.SeeHelp) Err << " (see " << kProgram << " --help)";
    Err << '\n';
    return kExitUsageError;
  } catch (const TFileError& e) {
    // The file name is kept as given; only the message is flattened.
    Err << kProgram << ": " << e.FileName << ": " << OneLine(e.Message) << '\n';
    return kExitFileError;
  } catch (const std::exception& e) {
    // Anything else that stopped the work, such as memory for a huge picture.
    Err << kProgram << ": " << OneLine(e.what()) << '\n';
    // Status 1, as for a file error, so that 2 means only a bad command line.
    return kExitFileError;
  }
}

// An input named "-" reads an empty stream, and with no terminal no status line or progress is
// shown.
int RunMixTool(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::istringstream nothing;
  return RunMixTool(Arguments, {nothing, Out, Err, false, AvailableCores()});
}
