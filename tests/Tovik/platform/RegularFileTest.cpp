/*
 * Runs readRegularFile over a table of paths in a scratch folder, plus one device, and compares
 * both the outcome and the bytes returned.
 */
#include "RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(RegularFile, ReadsOnlyARegularFileWithinTheLimitAndSaysWhyNot) {
  using Outcome = RegularFileRead::Outcome;
  // mkdtemp writes the chosen name over the X's in place, so it needs a mutable string that
  // outlives the call.
  std::string pattern = (fs::temp_directory_path() / "tovik-regular-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // The temporary stream closes at the end of the statement, so all four bytes are in the file
  // before any read.
  std::ofstream(dir / "four") << "four";
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // nobody writes: opening must not wait
  fs::create_directories(dir / "folder");

  const struct {
    const char* name;
    fs::path path;
    // Inclusive: the four-byte file passes at 4 and is refused at 3, with no partial bytes.
    size_t limit;
    Outcome outcome;
    std::string bytes;
  } cases[] = {
      {"within the limit", dir / "four", 16, Outcome::Read, "four"},
      {"exactly the limit", dir / "four", 4, Outcome::Read, "four"},
      {"one byte over", dir / "four", 3, Outcome::TooLarge, ""},
      {"nothing there", dir / "none", 16, Outcome::Missing, ""},
      {"a file where a folder should be", dir / "four" / "x", 16, Outcome::Missing, ""},
      {"a pipe", dir / "pipe", 16, Outcome::NotRegular, ""},
      {"a folder", dir / "folder", 16, Outcome::NotRegular, ""},
      {"a device", "/dev/zero", 16, Outcome::NotRegular, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RegularFileRead read = readRegularFile(c.path.string(), c.limit);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.bytes, c.bytes);
  }
  fs::remove_all(dir);
}
