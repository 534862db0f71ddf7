#pragma once

// quorvane-mix: reading pictures, writing them (to files only once they are
// complete), and the status line of a long run. Every fault here is a
// TFileError naming the file.

#include "pictures/bitmap.h"
#include "pictures/png/png_image.h"
#include "raster/bitmap/bitmap32.h"

#include <cstdint>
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

// A picture of this many pixels or more, or an input file of this many
// bytes or more, makes a single mix or convert long enough to show its
// steps on a terminal.
inline constexpr uint64_t kLargePicturePixels = 4'000'000;
inline constexpr uint64_t kLargeFileBytes = uint64_t(4) << 20;

// One line on standard error, when that is a terminal, that says what a run
// is doing: "quorvane-mix: " and a text, rewritten in place as the work goes
// on, and cleared or ended when the work is done. Its steps ("reading a.jpg",
// "mixing", "writing out.png") show only once a picture or file of the run
// is large (NotePicture, NoteFile); done/total (TProgress) always. When
// standard error is no terminal only the lines of Print appear. Show, Print,
// End and Clear may be called from any thread.
class TStatusLine {
public:
  TStatusLine(std::ostream& Err, bool Terminal);
  // Clears a line still shown.
  ~TStatusLine();
  TStatusLine(const TStatusLine&) = delete;
  TStatusLine& operator=(const TStatusLine&) = delete;

  void NotePicture(uint64_t Pixels);
  void NoteFile(uint64_t Bytes);

  // Text in place of what the line showed.
  void Show(const std::string& Text);
  // Show, once the run is large.
  void ShowStep(const std::string& Step);
  // Line on a line of its own, above the status line, which stays.
  void Print(const std::string& Line);
  // Leaves what the line shows and moves on to the next line.
  void End();
  // Erases the line.
  void Clear();

private:
  void Erase();

  std::ostream& err_;
  bool terminal_;
  bool large_ = false;
  std::string shown_;
};

// Reads a picture at its own size, from In when Name is "-" (its kind told
// by the content). A folder, and an empty picture (a zero-byte JPEG file,
// say), are errors here: there is nothing to mix or write. What the reader
// found wrong with a picture it still read (a JPEG file cut short) is one
// warning line through Status: "quorvane-mix: warning: a.jpg: Premature end
// of JPEG file".
void ReadPicture(TBitmap32& Bitmap, const std::string& Name, std::istream& In, TStatusLine& Status);

enum class TOutputFormat { Bmp, Png };

const char* ExtensionOf(TOutputFormat Format);

// Encodes pictures in one output format through a platform bitmap that keeps
// its storage from one picture of a size to the next: a job that writes
// many files allocates it once.
class TPictureEncoder {
public:
  // PngLevel: zlib's compression level for a PNG, 0 (stored) to 9 (the
  // smallest file), 1 the fastest. Threads: the cores a PNG is compressed
  // on, 0 for every core (the file is the same whatever the number).
  explicit TPictureEncoder(TOutputFormat Format, int PngLevel = TPNGImage::kFastestLevel, int Threads = 0);

  void Encode(TBitmap32& Bitmap, TStream& Stream);

private:
  std::unique_ptr<TBitmap> bitmap_;
};

// Writes Bitmap to the file Name, or to Out when Name is "-"; the step is
// shown through Status when the run is large.
void WritePicture(TBitmap32& Bitmap, const std::string& Name, TPictureEncoder& Encoder,
                  std::ostream& Out, TStatusLine* Status = nullptr);

// Makes Folder unless it is there; anything there that is not a folder raises.
void EnsureFolder(const std::string& Folder);

// done/total on the status line ("quorvane-mix: 7/24"), rewritten as the
// count goes up. Step may be called from several threads.
class TProgress {
public:
  TProgress(TStatusLine& Line, int Total);

  void Step();

  // Ends the line, also when the work stopped short.
  void End();

private:
  TStatusLine& line_;
  int total_;
  int done_ = 0;
  std::mutex lock_;
};
