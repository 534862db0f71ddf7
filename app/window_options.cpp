/*
 * Scans the command line for the window program's own options before Qt sees it, printing the help
 * text or the version and giving status 0 for the first one found.
 */
#include "app/window_options.h"

#include <cstring>

#ifndef QUORVANE_VERSION
// A build that defines no version prints "quorvane unknown".
#define QUORVANE_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: quorvane [--help | --version]\n"
    "\n"
    "Opens the window that mixes two textures through a weightmap, with\n"
    "texture_a.jpg and texture_b.jpg of the current folder as textures A and B.\n"
    "Double-click, drop a file on or paste into a pane to load a picture into it;\n"
    "double-click the combined texture to save it. The manual page quorvane(1)\n"
    "tells the rest; quorvane-mix(1) mixes without a window.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, ...) are passed on to Qt.\n"
    "Exit status: 0 once the window is closed, 1 when no window can be opened\n"
    "(no display).\n";

}  // namespace

std::optional<int> RunWindowOptions(int Argc, char** Argv, std::ostream& Out) {
  // Starts at 1 to skip the program name; returning on the first match means "--version -h" prints
  // only the version.
  for (int i = 1; i < Argc; ++i) {
    const char* word = Argv[i];
    // Anything after "--", even --help, is left to Qt.
    if (std::strcmp(word, "--") == 0) break;
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
      Out << kHelp;
      return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
      Out << "quorvane " << QUORVANE_VERSION << '\n';
      return 0;
    }
  }
  return std::nullopt;
}
