/*
 * Reads pictures from files or standard input into bitmaps, and writes bitmaps as BMP or PNG to
 * files or standard output, with every failure raised as a TFileError naming the file. TStatusLine
 * keeps a single rewritable progress line on standard error when it is a terminal; readers and
 * writers first report sizes through NoteFile and NotePicture, and step text appears only once a
 * size has counted as large. Show, Print, End and Clear all hold the lock ProgressLineLock returns
 * while writing, and TProgress counts finished items onto the same line from several threads.
 */
#include "app/mix_input_output.h"

#include "app/mix_interrupt.h"
#include "app/mix_tool.h"
#include "app/safe_write.h"
#include "base/exceptions.h"
#include "base/file_stream.h"
#include "pictures/codec/codec_image.h"
#include "pictures/convert.h"
#include "pictures/picture.h"
#include "pictures/picture_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace {

// Standard input is named by kStandardInput in messages, never by "-".
std::string Shown(const std::string& Name) { return IsStream(Name) ? kStandardInput : Name; }

// A step's text with Name in it, Name cut short from the left ("...") where
// the whole line would be wider than a terminal of 80 columns: a line that
// wraps can no longer be rewritten in place.
std::string StepText(const std::string& Step, const std::string& Name) {
  constexpr size_t kColumns = 79;
  // For a program name of n characters and a given Step, the prefix is n + 2 + Step's length + 1;
  // room is 79 minus that, but never under 10, so room - 3 below cannot underflow.
  const size_t room = kColumns - std::min(kColumns - 10, std::string(kProgram).size() + 2 + Step.size() + 1);
  if (Name.size() <= room) return Step + " " + Name;
  // Keeps the last room - 3 characters, since the end of a path is usually what tells files apart.
  return Step + " ..." + Name.substr(Name.size() - (room - 3));
}

void LoadStandardInput(std::istream& In, TPicture& Picture, TStatusLine& Status) {
  TMemoryStream data;
  char chunk[1 << 16];
  while (In.read(chunk, sizeof chunk) || In.gcount() > 0) data.Write(chunk, In.gcount());
  // At end of input the stream's fail state is expected; only bad() marks a real read error.
  if (In.bad()) throw TFileError{kStandardInput, "Cannot read standard input"};
  Status.NoteFile(uint64_t(data.Size()));
  Status.ShowStep(StepText("reading", kStandardInput));
  data.SetPosition(0);
  LoadPictureFromStream(Picture, data);
}

void LoadFile(const std::string& Name, TPicture& Picture, TStatusLine& Status) {
  // The loader would take a folder for a file without a known extension.
  struct stat info {};
  // A failed stat is ignored here; LoadFromFile then reports the missing or unreadable file
  // itself.
  if (stat(Name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw TFileError{Name, "is a folder, not a picture file"};
    Status.NoteFile(uint64_t(info.st_size));
  }
  Status.ShowStep(StepText("reading", Name));
  Picture.LoadFromFile(Name);
}

// "first; second".
std::string Joined(const std::vector<std::string>& Texts) {
  std::string joined;
  for (const std::string& text : Texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

}  // namespace

bool IsStream(const std::string& Name) { return Name == "-"; }

TStatusLine::TStatusLine(std::ostream& Err, bool Terminal) : err_(Err), terminal_(Terminal) {}

// Clearing on destruction leaves no stray progress text when a command ends or throws.
TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::NotePicture(uint64_t Pixels) {
  if (Pixels >= kLargePicturePixels) large_ = true;
}

void TStatusLine::NoteFile(uint64_t Bytes) {
  if (Bytes >= kLargeFileBytes) large_ = true;
}

void TStatusLine::Show(const std::string& Text) {
  if (!terminal_) return;
  const std::lock_guard lock(ProgressLineLock());
  // Repeating the same text writes nothing.
  if (Text == shown_) return;
  // Spaces over what a longer text left.
  const size_t rest = shown_.size() > Text.size() ? shown_.size() - Text.size() : 0;
  // The backspaces move the cursor back over the padding spaces, so it rests just after the text.
  err_ << '\r' << kProgram << ": " << Text << std::string(rest, ' ') << std::string(rest, '\b')
       << std::flush;
  shown_ = Text;
  SetProgressLineOpen(true);
}

void TStatusLine::ShowStep(const std::string& Step) {
  if (large_) Show(Step);
}

// The progress text is erased, the line printed, and the progress redrawn below it, so messages
// never mix with progress.
void TStatusLine::Print(const std::string& Line) {
  const std::lock_guard lock(ProgressLineLock());
  Erase();
  err_ << Line << '\n';
  if (!shown_.empty()) err_ << kProgram << ": " << shown_;
  err_ << std::flush;
}

void TStatusLine::End() {
  const std::lock_guard lock(ProgressLineLock());
  if (shown_.empty()) return;
  // A newline keeps the last progress text on screen, where Clear would erase it.
  err_ << '\n' << std::flush;
  shown_.clear();
  SetProgressLineOpen(false);
}

void TStatusLine::Clear() {
  const std::lock_guard lock(ProgressLineLock());
  Erase();
  err_ << std::flush;
  shown_.clear();
  SetProgressLineOpen(false);
}

void TStatusLine::Erase() {
  if (shown_.empty()) return;
  const size_t width = std::string(kProgram).size() + 2 + shown_.size();
  // The width covers "program: text", exactly what Show wrote.
  err_ << '\r' << std::string(width, ' ') << '\r';
}

void ReadPicture(TBitmap32& Bitmap, const std::string& Name, std::istream& In, TStatusLine& Status) {
  const std::string shown = Shown(Name);
  std::vector<std::string> warnings;
  try {
    TPicture picture;
    if (IsStream(Name))
      LoadStandardInput(In, picture, Status);
    else
      LoadFile(Name, picture, Status);
    // A JPEG has only read its header so far; its decode comes now.
    Status.NotePicture(uint64_t(std::max(picture.Width(), 0)) * uint64_t(std::max(picture.Height(), 0)));
    // Shown again because NotePicture may only now have marked the picture as large.
    Status.ShowStep(StepText("reading", shown));
    TakePicture(Bitmap, picture);
    // Warnings are collected inside the try but printed only after the empty check, so a failed
    // read prints none.
    if (const TGraphic* graphic = picture.Graphic()) warnings = graphic->Warnings();
  } catch (const Exception& e) {
    // Library exceptions become TFileError carrying the shown name.
    throw TFileError{shown, e.Message()};
  }
  if (Bitmap.IsEmpty()) throw TFileError{shown, "the picture is empty"};
  if (!warnings.empty())
    Status.Print(std::string(kProgram) + ": warning: " + shown + ": " + Joined(warnings));
}

const char* ExtensionOf(TOutputFormat Format) { return Format == TOutputFormat::Bmp ? "bmp" : "png"; }

// For BMP, PngLevel and Threads are ignored.
TPictureEncoder::TPictureEncoder(TOutputFormat Format, int PngLevel, int Threads) {
  if (Format == TOutputFormat::Bmp) {
    bitmap_ = std::make_unique<TBitmap>();
    return;
  }
  auto png = std::make_unique<TPNGImage>();
  png->SetCompressionLevel(PngLevel);
  png->SetThreads(Threads);
  bitmap_ = std::move(png);
}

void TPictureEncoder::Encode(TBitmap32& Bitmap, TStream& Stream) {
  // The encoder can be reused: each Encode assigns its bitmap afresh.
  bitmap_->Assign(&Bitmap);
  bitmap_->SaveToStream(Stream);
}

void WritePicture(TBitmap32& Bitmap, const std::string& Name, TPictureEncoder& Encoder,
                  std::ostream& Out, TStatusLine* Status) {
  const std::string shown = IsStream(Name) ? kStandardOutput : Name;
  // Never a zero-byte file: the inputs were checked, this keeps it so.
  if (Bitmap.IsEmpty()) throw TFileError{shown, "the picture is empty"};
  if (Status != nullptr) {
    Status->NotePicture(uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height()));
    Status->ShowStep(StepText("writing", shown));
  }
  try {
    if (IsStream(Name)) {
      TMemoryStream encoded;
      Encoder.Encode(Bitmap, encoded);
      // Encoded whole into memory first, so an encoding failure writes nothing to standard output.
      Out.write(reinterpret_cast<const char*>(encoded.Memory()), std::streamsize(encoded.Size()));
      Out.flush();
      if (!Out) throw TFileError{shown, "Cannot write to standard output"};
    } else {
      // The encoder writes into the temporary name WriteFileSafely supplies, not into Name
      // directly.
      WriteFileSafely(Name, [&](const std::string& Temporary) {
        TFileStream file(Temporary, fmCreate);
        Encoder.Encode(Bitmap, file);
      });
    }
  } catch (const Exception& e) {
    throw TFileError{shown, e.Message()};
  }
}

void EnsureFolder(const std::string& Folder) {
  // An existing path is accepted only if stat confirms it is a directory; errno is read only after
  // mkdir has failed.
  if (mkdir(Folder.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (stat(Folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw TFileError{Folder, "is there and is not a folder"};
  }
  throw TFileError{Folder, std::string("Cannot create folder: ") + std::strerror(errno)};
}

TProgress::TProgress(TStatusLine& Line, int Total) : line_(Line), total_(Total) {
  line_.Show("0/" + std::to_string(total_));
}

void TProgress::Step() {
  const std::lock_guard lock(lock_);
  // The lock keeps concurrent steps counted once each: with Total 10, the third Step shows "3/10".
  ++done_;
  line_.Show(std::to_string(done_) + "/" + std::to_string(total_));
}

void TProgress::End() { line_.End(); }
