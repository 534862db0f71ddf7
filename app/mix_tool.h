#pragma once

// quorvane-mix: the window's combination from the command line. Runs one
// command and returns the process exit status: 0 on success, 1 when a file
// cannot be read or written, 2 for a bad command line.

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr const char* kProgram = "quorvane-mix";
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsageError = 2;

// Where the command's data and messages go. In is read for an input named
// "-", Out receives an output named "-" (and the texts of --help, --version
// and formulas), Err the messages. Progress is shown on Err only when
// ErrIsTerminal. Cores is the default of --jobs.
struct TMixToolConsole {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
  int Cores = 1;
};

int RunMixTool(const std::vector<std::string>& Arguments, const TMixToolConsole& Console);

// With nothing to read on standard input, no terminal, and every core.
int RunMixTool(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

// The processors this process may run on.
int AvailableCores();
