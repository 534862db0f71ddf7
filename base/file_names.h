#pragma once

#include <string>

// Text in lower case, byte by byte in the "C" locale: file name extensions
// and format names are compared this way.
std::string LowerCase(std::string Text);

// The text after the last dot of the file's own name (the part after the
// last slash), as written; empty when that name has no dot.
std::string FileExtension(const std::string& FileName);
