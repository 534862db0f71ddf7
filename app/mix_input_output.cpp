#include "app/mix_input_output.h"

#include "app/mix_tool.h"
#include "app/safe_write.h"
#include "base/exceptions.h"
#include "base/file_stream.h"
#include "pictures/codec/codec_image.h"
#include "pictures/picture.h"
#include "pictures/picture_content.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

std::string Shown(const std::string& Name) { return IsStream(Name) ? kStandardInput : Name; }

void ReadStandardInput(std::istream& In, TPicture& Picture) {
  TMemoryStream data;
  char chunk[1 << 16];
  while (In.read(chunk, sizeof chunk) || In.gcount() > 0) data.Write(chunk, In.gcount());
  if (In.bad()) throw TFileError{kStandardInput, "Cannot read standard input"};
  data.SetPosition(0);
  LoadPictureFromStream(Picture, data);
}

}  // namespace

bool IsStream(const std::string& Name) { return Name == "-"; }

void ReadPicture(TBitmap32& Bitmap, const std::string& Name, std::istream& In) {
  try {
    if (IsStream(Name)) {
      TPicture picture;
      ReadStandardInput(In, picture);
      Bitmap.Assign(&picture);
    } else {
      Bitmap.ReadPictureFile(Name);
    }
  } catch (const Exception& e) {
    throw TFileError{Shown(Name), e.Message()};
  }
  if (Bitmap.IsEmpty()) throw TFileError{Shown(Name), "the picture is empty"};
}

const char* ExtensionOf(TOutputFormat Format) { return Format == TOutputFormat::Bmp ? "bmp" : "png"; }

TPictureEncoder::TPictureEncoder(TOutputFormat Format)
    : bitmap_(Format == TOutputFormat::Bmp ? std::make_unique<TBitmap>()
                                            : std::make_unique<TPNGImage>()) {}

void TPictureEncoder::Encode(TBitmap32& Bitmap, TStream& Stream) {
  bitmap_->Assign(&Bitmap);
  bitmap_->SaveToStream(Stream);
}

void WritePicture(TBitmap32& Bitmap, const std::string& Name, TPictureEncoder& Encoder,
                  std::ostream& Out) {
  const std::string shown = IsStream(Name) ? kStandardOutput : Name;
  // Never a zero-byte file: the inputs were checked, this keeps it so.
  if (Bitmap.IsEmpty()) throw TFileError{shown, "the picture is empty"};
  try {
    if (IsStream(Name)) {
      TMemoryStream encoded;
      Encoder.Encode(Bitmap, encoded);
      Out.write(reinterpret_cast<const char*>(encoded.Memory()), std::streamsize(encoded.Size()));
      Out.flush();
      if (!Out) throw TFileError{shown, "Cannot write to standard output"};
    } else {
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
  if (mkdir(Folder.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (stat(Folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw TFileError{Folder, "Not a folder"};
  }
  throw TFileError{Folder, std::string("Cannot create folder: ") + std::strerror(errno)};
}

TProgress::TProgress(std::ostream& Err, bool Shown, int Total)
    : err_(Err), shown_(Shown), total_(Total) {
  Show();
}

void TProgress::Step() {
  const std::lock_guard lock(lock_);
  ++done_;
  Show();
}

void TProgress::End() {
  if (shown_) err_ << '\n' << std::flush;
}

void TProgress::Show() {
  if (!shown_) return;
  std::ostringstream line;
  line << '\r' << kProgram << ": " << done_ << '/' << total_;
  err_ << line.str() << std::flush;
}
