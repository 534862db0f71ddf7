#pragma once

// libpng's errors and warnings, collected instead of printed. libpng reports
// an error through a handler that must not return; ours keeps the text and
// jumps back to the setjmp of the small function that made the call, which
// then returns false to C++ code that raises. No exception and no longjmp
// crosses a frame of the other kind.

#include <png.h>

#include <string>
#include <vector>

struct TLibpngMessages {
  std::string Error;
  std::vector<std::string> Warnings;
};

extern "C" {

// png_set_error_fn's handlers; the error pointer is a TLibpngMessages.
// Keeping a text may fail for want of memory; the text is lost then, but no
// exception leaves the handler into libpng.
inline void LibpngError(png_structp Png, png_const_charp Message) {
  try {
    static_cast<TLibpngMessages*>(png_get_error_ptr(Png))->Error = Message;
  } catch (...) {
  }
  png_longjmp(Png, 1);
}

inline void LibpngWarning(png_structp Png, png_const_charp Message) {
  try {
    static_cast<TLibpngMessages*>(png_get_error_ptr(Png))->Warnings.emplace_back(Message);
  } catch (...) {
  }
}

}  // extern "C"
