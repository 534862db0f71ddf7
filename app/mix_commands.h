#pragma once

// quorvane-mix: the commands. Each takes the whole command line, its own
// word first, and returns the exit status; a bad command line raises
// TUsageError, a file that cannot be read or written TFileError.

#include "app/mix_tool.h"

#include <iosfwd>
#include <string>
#include <vector>

// mix A B (--formula N | --formula all | --formula-text EXPR | --weightmap FILE)
//     [--fit [--filter F]] -o OUT
int RunMix(const std::vector<std::string>& Words, const TMixToolConsole& Console);

// convert IN OUT [--size WxH] [--filter F]
int RunConvert(const std::vector<std::string>& Words, const TMixToolConsole& Console);

// formulas [--definitions]
int RunFormulas(const std::vector<std::string>& Words, std::ostream& Out);
