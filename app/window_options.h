#pragma once

// The window program's own options, answered before any window or display
// is needed: --help (-h) prints the usage and --version the version, each
// to Out, and the program ends with status 0. Every other argument is left
// to Qt (-platform NAME, -display DISPLAY, ...). "--" ends the options.

#include <optional>
#include <ostream>

// The exit status when the command line asked for --help or --version (the
// first of them given), else nothing: the window opens.
std::optional<int> RunWindowOptions(int Argc, char** Argv, std::ostream& Out);
