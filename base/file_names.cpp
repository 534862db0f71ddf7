/*
 * Byte-wise case folding and extension lookup for file names.
 */
#include "base/file_names.h"

#include <cctype>

std::string LowerCase(std::string Text) {
  for (char& c : Text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

std::string FileExtension(const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.d/file" gives "", while ".bashrc" gives
  // "bashrc".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return FileName.substr(dot + 1);
}
