#include "base/exceptions.h"
#include "base/file_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// The message of the EStreamError Step raises, or "" when it raises none.
template <class TStep>
std::string StreamErrorOf(TStep&& Step) {
  try {
    Step();
  } catch (const EStreamError& e) {
    return e.Message();
  }
  return "";
}

bool IsCharacterDevice(const char* Name) {
  struct stat info {};
  return stat(Name, &info) == 0 && S_ISCHR(info.st_mode);
}

// A write the system refuses says why, whichever call meets the refusal.
TEST(FileStream, RefusedWritesCarryTheSystemsReason) {
  if (!IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full, whose writes always fail";
  TFileStream full("/dev/full", fmCreate);
  const uint8_t bytes[16] = {};
  EXPECT_EQ(StreamErrorOf([&] { full.WriteBuffer(bytes, sizeof bytes); }),
            "Stream write error: No space left on device");
  EXPECT_THROW(full.Write(bytes, 1), EWriteError);
  // Nothing to write is no write.
  EXPECT_EQ(StreamErrorOf([&] { full.WriteBuffer(bytes, 0); }), "");
}

TEST(FileStream, RefusedReadsCarryTheSystemsReasonAndTheEndIsNone) {
  // The process's memory at address 0 is never mapped: reading it fails.
  TFileStream memory("/proc/self/mem", fmOpenRead);
  uint8_t bytes[16] = {};
  EXPECT_EQ(StreamErrorOf([&] { memory.ReadBuffer(bytes, sizeof bytes); }),
            "Stream read error: Input/output error");

  const std::string name = (std::filesystem::temp_directory_path() /
                            ("file_stream_test_" + std::to_string(getpid()))).string();
  {
    TFileStream file(name, fmCreate);
    file.WriteBuffer("abc", 3);
  }
  TFileStream file(name, fmOpenRead);
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 3);
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);
  file.SetPosition(1);
  EXPECT_EQ(StreamErrorOf([&] { file.ReadBuffer(bytes, 3); }), "Stream read error");
  std::filesystem::remove(name);
}

}  // namespace
