#pragma once

// quorvane-mix: reading pictures, writing them (to files only once they are
// complete), and the progress line of a long run. Every fault here is a
// TFileError naming the file.

#include "pictures/bitmap.h"
#include "raster/bitmap/bitmap32.h"

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

inline constexpr const char* kStandardInput = "standard input";
inline constexpr const char* kStandardOutput = "standard output";

// A file that could not be read or written.
struct TFileError {
  std::string FileName;
  std::string Message;
};

// "-", as an input or an output, is standard input or standard output.
bool IsStream(const std::string& Name);

// Reads a picture at its own size, from In when Name is "-" (its kind told
// by the content). An empty one (a zero-byte JPEG file, say) is an error
// here: there is nothing to mix or write.
void ReadPicture(TBitmap32& Bitmap, const std::string& Name, std::istream& In);

enum class TOutputFormat { Bmp, Png };

const char* ExtensionOf(TOutputFormat Format);

// Encodes pictures in one output format through a platform bitmap that keeps
// its storage from one picture of a size to the next: a job that writes
// many files allocates it once.
class TPictureEncoder {
public:
  explicit TPictureEncoder(TOutputFormat Format);

  void Encode(TBitmap32& Bitmap, TStream& Stream);

private:
  std::unique_ptr<TBitmap> bitmap_;
};

// Writes Bitmap to the file Name, or to Out when Name is "-".
void WritePicture(TBitmap32& Bitmap, const std::string& Name, TPictureEncoder& Encoder,
                  std::ostream& Out);

// Makes Folder unless it is there; anything there that is not a folder raises.
void EnsureFolder(const std::string& Folder);

// done/total on one line of a terminal, rewritten as the count goes up; with
// Shown false it prints nothing. Step may be called from several threads.
class TProgress {
public:
  TProgress(std::ostream& Err, bool Shown, int Total);

  void Step();

  // Ends the line, also when the work stopped short.
  void End();

private:
  void Show();

  std::ostream& err_;
  bool shown_;
  int total_;
  int done_ = 0;
  std::mutex lock_;
};
