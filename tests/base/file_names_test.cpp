/*
 * Checks that FileExtension returns the text after the last dot of the final path component, or an
 * empty string when that component has no dot or ends in one, and that LowerCase folds only ASCII
 * letters.
 */
#include "base/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, ExtensionIsAfterTheLastDotOfTheNameItself) {
  const std::pair<const char*, const char*> cases[] = {
      {"texture.JPG", "JPG"},    {"a.b.png", "png"},         {"/home/u/pic.bmp", "bmp"},
      {"folder.d/noext", ""},    {"noext", ""},              {"trailing.", ""},
      {".hidden", "hidden"},     {"", ""},                   {"dir/.config.wmf", "wmf"},
  };
  // Streaming the name into the failure message identifies which case failed, since the loop
  // shares one assertion.
  for (const auto& [name, extension] : cases) EXPECT_EQ(FileExtension(name), extension) << name;
}

TEST(FileNames, LowerCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(LowerCase("JpEg-2000.TIFF"), "jpeg-2000.tiff");
  EXPECT_EQ(LowerCase("\xC3\x84"), "\xC3\x84") << "bytes of UTF-8 stay as they are";
}

}  // namespace
