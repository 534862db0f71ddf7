#include "app/mix_tool.h"

#include "app/mix_arguments.h"
#include "app/mix_commands.h"
#include "app/mix_input_output.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <ostream>
#include <sstream>
#include <thread>

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "Usage:\n"
    "  quorvane-mix mix A B (--formula N | --formula all | --weightmap FILE) -o OUT\n"
    "                   [--format bmp|png] [--jobs N] [--verbose]\n"
    "      Blend texture B over texture A through a weightmap, as the window does, and\n"
    "      write the combined texture. The weightmap is formula N (1..24) or a picture\n"
    "      drawn into 256 x 256. With --formula all, OUT is a folder that receives one\n"
    "      file per formula, 01.bmp to 24.bmp (or .png), made by N jobs at once (every\n"
    "      core by default, fewer where the memory would not hold them); the files\n"
    "      are the same whatever N. --verbose (-v) says how many jobs run.\n"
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
    "content. Output: a 32-bit BMP for a name ending in .bmp, a PNG for .png;\n"
    "--format chooses whatever the name. A mix's PNG shows B over A through the\n"
    "weightmap, opaque wherever A is. \"-\" writes to standard output (BMP unless\n"
    "--format png), never to a terminal. Long options may be shortened to any\n"
    "unambiguous prefix; short ones take their value stuck on (-oout.png, -j4).\n"
    "\"--\" ends the options.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written (an empty\n"
    "picture included), 2 for a bad command line, 129, 130 and 143 when ended by\n"
    "SIGHUP, SIGINT or SIGTERM. Output files are replaced only once they are\n"
    "complete; an existing one keeps its mode, owner and extended attributes, a\n"
    "symbolic link stays a link to the new file.\n";

std::string OneLine(std::string Text) {
  for (char& c : Text)
    if (c == '\n' || c == '\r') c = ' ';
  return Text;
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
      Console.Out << kProgram << ' ' << QUORVANE_VERSION << '\n';
      return 0;
    }
    if (command == "mix") return RunMix(Arguments, Console);
    if (command == "convert") return RunConvert(Arguments, Console);
    if (command == "formulas") return RunFormulas(Arguments, Console.Out);
    throw TUsageError{"unknown command \"" + command + "\""};
  } catch (const TUsageError& e) {
    Err << kProgram << ": " << e.Message;
    if (e.SeeHelp) Err << " (see " << kProgram << " --help)";
    Err << '\n';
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
