// Temporaries of killed processes are found and removed, while those a live
// process holds, links, other users' items and other names stay. The
// processes are real: children that make their temporaries with the real
// code and are then killed with SIGKILL or kept running.

#include "Leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "ChildAtWork.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovik-leftovers-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

bool isScratch(std::string_view name) { return Leftovers::hasPattern(name, ".scratch-", 6, Leftovers::isAlphanumeric); }

// Makes the folder `name` in `folder` as a running task does, with a small
// tree in it that links out of the folder, and keeps it held for the rest of
// the process's life.
bool makeScratch(const fs::path& folder, const std::string& name, const fs::path& outside) {
  const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd made = Leftovers::makeFolder(parent.get(), [&] { return name; });
  if (made.release() < 0) return false;
  std::error_code error;
  fs::create_directories(folder / name / "bin" / "deep", error);
  std::ofstream(folder / name / "bin" / "deep" / "tool") << "x";
  fs::create_directory_symlink(outside, folder / name / "link-out", error);
  fs::permissions(folder / name / "bin", fs::perms::owner_read | fs::perms::owner_exec, error);  // read-only
  return !error;
}

// A half-written file of AtomicFile::replace, made as it makes one.
bool makeHalfWritten(const fs::path& target) {
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  return fd >= 0 && Leftovers::claim(fd) && ::write(fd, "{\"half\":", 8) == 8;
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Leftovers, WhatKilledProcessesLeftGoesAndWhatIsInUseOrNotOursStays) {
  TempDir dir;
  const fs::path folder = dir.path / "work";
  const fs::path outside = dir.path / "precious";
  fs::create_directories(folder);
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "mine";
  const fs::path defaults = folder / "defaults.json";
  std::ofstream(defaults) << "{}";

  // Each child stops once it holds its temporary.
  const auto holding = [](std::function<bool()> make) {
    return [make](const ChildAtWork::StopHere& stopHere) {
      if (make()) stopHere();
    };
  };
  ChildAtWork killedFolder(holding([&] { return makeScratch(folder, ".scratch-killed", outside); }));
  ChildAtWork killedFile(holding([&] { return makeHalfWritten(defaults); }));
  ChildAtWork running(holding([&] { return makeScratch(folder, ".scratch-inuse1", outside); }));
  ChildAtWork runningFile(holding([&] { return makeHalfWritten(defaults); }));
  ASSERT_TRUE(killedFolder.stopped() && killedFile.stopped() && running.stopped() && runningFile.stopped());
  killedFolder.kill();
  killedFile.kill();

  // Lookalikes that are not leftovers of ours.
  fs::create_directory(folder / ".scratch-toolong1");
  fs::create_directory(folder / "scratch-nodot");
  fs::create_directory_symlink(outside, folder / ".scratch-linked");
  if (::geteuid() == 0) {
    fs::create_directory(folder / ".scratch-others");
    ASSERT_EQ(::chown((folder / ".scratch-others").c_str(), 65534, 65534), 0);
  }
  const auto halfWritten = [&] {
    const std::vector<std::string> all = names(folder);
    return std::count_if(all.begin(), all.end(), [](const std::string& n) { return n.starts_with(".defaults.json."); });
  };
  ASSERT_EQ(halfWritten(), 2);

  EXPECT_EQ(Leftovers::findStale(folder, Leftovers::Kind::folder, isScratch),
            std::vector<fs::path>{folder / ".scratch-killed"});
  EXPECT_EQ(Leftovers::removeStale(folder, Leftovers::Kind::folder, isScratch), 1);
  AtomicFile::removeStaleTemporaries(defaults);

  EXPECT_FALSE(fs::exists(folder / ".scratch-killed"));
  EXPECT_EQ(halfWritten(), 1);  // the running writer's stays
  EXPECT_TRUE(fs::exists(folder / ".scratch-inuse1" / "bin" / "deep" / "tool"));
  for (const char* kept : {".scratch-toolong1", "scratch-nodot", ".scratch-linked"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::exists(folder / ".scratch-others"));
  }
  EXPECT_EQ(names(outside), std::vector<std::string>{"keep.txt"});  // no link was followed
  EXPECT_TRUE(fs::exists(defaults));

  // Once its process is gone, the one in use is a leftover too.
  running.kill();
  runningFile.kill();
  EXPECT_EQ(Leftovers::removeStale(folder, Leftovers::Kind::folder, isScratch), 1);
  AtomicFile::removeStaleTemporaries(defaults);
  EXPECT_FALSE(fs::exists(folder / ".scratch-inuse1"));
  EXPECT_EQ(halfWritten(), 0);
}

}  // namespace
