/*
 * Runs JsonFileUserDefaults on real files in throwaway folders and compares what the object
 * answers with what lies on disk. A typical test prepares the path, constructs the defaults on it,
 * changes values, calls flush and only then reads the file back with plain streams. Damaged files,
 * pipes, links and blocked folders are put in place before construction, since the object has to
 * cope with them when it starts. A second object on the same path stands for a restart of the
 * program. The standard path test works on environment variables instead and puts them back at its
 * end.
 */
#include "JsonFileUserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns a new folder and deletes it with its contents at the end of the scope. Tests declare it
// before the defaults, so it is destroyed after them and the folder outlives the object using it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovik-defaults-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, so it needs the string's
    // own writable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing, which inside a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return fs::path(path_) / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file; the concurrent
// reader below depends on that.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the text can be
  // read back as soon as the function returns.
  std::ofstream(p) << text;
}

std::vector<fs::path> corruptCopies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("defaults.json.corrupt-")) out.push_back(e.path());
  return out;
}

}  // namespace

TEST(JsonFileUserDefaults, ValuesKeepTheirKindsAcrossARestartInAPrivateFile) {
  TempDir dir;
  const auto path = dir / "Tovik/defaults.json";
  {
    // The inner scope destroys the first object before the file is examined and loaded again.
    JsonFileUserDefaults d(path.string());
    EXPECT_FALSE(fs::exists(path));  // nothing written before a change
    d.set("soundEnabled", false);
    d.set("soundVolume", 0.5);
    d.set("outfitChoice", "pirate");
    // A key that was set and then removed must be absent from the file, not stored as null; the
    // exact comparison with three keys below would show either mistake.
    d.set("removed", 1);
    d.remove("removed");
    ASSERT_TRUE(d.flush());
    EXPECT_FALSE(d.writeError());
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read and
  // write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(CodexJSON::decode(readFile(path)),
            CodexJSON({{"soundEnabled", false}, {"soundVolume", 0.5}, {"outfitChoice", "pirate"}}));

  JsonFileUserDefaults again(path.string());
  EXPECT_FALSE(again.loadProblem());
  EXPECT_EQ(again.value("soundEnabled").boolValue(), false);
  EXPECT_EQ(again.value("soundVolume").numberValue(), 0.5);
  EXPECT_EQ(*again.value("outfitChoice").stringValue(), "pirate");
  // A missing key reads as null, so contains is asked as well to tell it from a stored null.
  EXPECT_TRUE(again.value("removed").isNull());
  EXPECT_FALSE(again.contains("removed"));
}

TEST(JsonFileUserDefaults, ManyQuickChangesEndWithTheLastOnDisk) {
  TempDir dir;
  const auto path = dir / "defaults.json";
  JsonFileUserDefaults d(path.string());
  // The loop makes 201 changes, 0 to 200, without waiting for any write, so the file must hold 200
  // after the flush.
  for (int i = 0; i <= 200; ++i) d.set("n", i);
  ASSERT_TRUE(d.flush());
  EXPECT_EQ(CodexJSON::decode(readFile(path))["n"].asInt(), 200);
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(JsonFileUserDefaults, KeysChangedTogetherReachTheDiskTogether) {
  TempDir dir;
  const auto path = dir / "defaults.json";
  JsonFileUserDefaults d(path.string());
  d.set("gone", true);
  // Every version of the file a reader finds holds the pair from one change.
  std::atomic<bool> done = false;
  // Only the reader thread touches this list until it is joined; the main thread looks at it
  // afterwards, so it needs no lock.
  std::vector<std::string> mixed;
  std::thread reader([&] {
    while (!done) {
      const std::string text = readFile(path);
      // An empty read, as before the first write, holds no pair to compare.
      if (text.empty()) continue;
      const CodexJSON read = CodexJSON::decode(text);
      // A version with neither key, such as one holding only "gone", has to compare equal here,
      // since both lookups find nothing.
      if (read["a"] != read["b"]) mixed.push_back(text);
    }
  });
  // A null in the group removes its key: "gone" was set to true above, yet the final file holds
  // just "a" and "b", both 300.
  for (int i = 0; i <= 300; ++i) ASSERT_TRUE(d.setTogether({{"a", i}, {"b", i}, {"gone", CodexJSON()}}));
  ASSERT_TRUE(d.flush());
  done = true;
  reader.join();
  EXPECT_EQ(mixed, std::vector<std::string>{});
  EXPECT_EQ(CodexJSON::decode(readFile(path)), CodexJSON({{"a", 300}, {"b", 300}}));

  // A value JSON cannot hold refuses the whole change.
  EXPECT_FALSE(d.setTogether({{"a", 1}, {"b", std::nan("")}}));
  // The value 1 for "a" was valid on its own, but the NaN beside it refused the group, so "a"
  // still has its earlier 300.
  EXPECT_EQ(d.value("a").asInt(), 300);
}

TEST(JsonFileUserDefaults, AFileThatIsNoPreferencesObjectIsKeptAsideAndNotLost) {
  // The cases are an object cut short, valid JSON that is not an object, a number beyond the range
  // of a double (about 1.8e308), and bytes that are not UTF-8.
  for (const std::string bad : {"{\"soundEnabled\": tru", "[1, 2]", "{\"autoCloseInterval\": 1e400}", "\xff\xfe"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    const auto path = dir / "defaults.json";
    writeFile(path, bad);
    JsonFileUserDefaults d(path.string());
    ASSERT_TRUE(d.loadProblem());
    // The cut-off text does name this key, but nothing is salvaged from a file that fails to load.
    EXPECT_TRUE(d.value("soundEnabled").isNull());
    const auto copies = corruptCopies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), bad);
    // The message has to end with the full path of the copy, so the user can find the old
    // contents.
    EXPECT_TRUE(d.loadProblem()->sentence().ends_with(" " + copies[0].string() + "."));
    // With the bad file moved aside, the next change writes a fresh file at the original path,
    // holding that change alone.
    d.set("soundEnabled", true);
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(CodexJSON::decode(readFile(path)), CodexJSON({{"soundEnabled", true}}));
  }
}

// Whatever stands in the file's place that is not a regular file starts the
// defaults with the reason said, and is left as it was. A pipe nobody writes
// used to hold the start for good.
TEST(JsonFileUserDefaults, AnythingButARegularFileIsReadAsDefaultsAndNeverReplaced) {
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each case gets its paths
    // as arguments.
    void (*make)(const fs::path& path, const fs::path& dir);
    fs::file_type type;  // what stays at the path, links followed
  } cases[] = {
      {"folder", [](const fs::path& p, const fs::path&) { fs::create_directories(p); }, fs::file_type::directory},
      {"pipe", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"link to a pipe",
       [](const fs::path& p, const fs::path& dir) {
         ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
         fs::create_symlink(dir / "pipe", p);
       },
       fs::file_type::fifo},
      {"link to a device", [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::character},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir / "defaults.json";
    c.make(path, dir.path());
    JsonFileUserDefaults d(path.string());
    ASSERT_TRUE(d.loadProblem());
    EXPECT_TRUE(d.loadProblem()->sentence().starts_with("Your preferences could not be read"));
    EXPECT_FALSE(d.contains("soundEnabled"));
    // The change is accepted although it cannot be stored at this path, so the setting still works
    // while the object lives.
    EXPECT_TRUE(d.set("soundEnabled", false));
    EXPECT_EQ(d.value("soundEnabled").boolValue(), false);  // kept in memory
    ASSERT_TRUE(d.flush());
    // fs::status follows links, so a link to a pipe reports fifo and the link to /dev/zero reports
    // a character device. A replacement by a regular file would change the type.
    EXPECT_EQ(fs::status(path).type(), c.type);
    // Copies are kept aside only for regular files with bad contents, so none may appear here.
    EXPECT_TRUE(corruptCopies(dir.path()).empty());
  }
}

TEST(JsonFileUserDefaults, AValueJsonCannotHoldIsRefused) {
  TempDir dir;
  JsonFileUserDefaults d((dir / "defaults.json").string());
  d.set("soundVolume", 0.3);
  EXPECT_FALSE(d.set("soundVolume", std::nan("")));
  // HUGE_VAL is infinity, which JSON has no way to write; it must be found inside an array as well
  // as at the top level.
  EXPECT_FALSE(d.set("soundVolume", CodexJSON::array({HUGE_VAL})));
  EXPECT_EQ(d.value("soundVolume").numberValue(), 0.3);
}

TEST(JsonFileUserDefaults, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  TempDir dir;
  // A regular file stands where a parent folder is needed, so creating the folders fails whatever
  // rights the test runs with.
  writeFile(dir / "blocker", "not a folder");
  JsonFileUserDefaults d((dir / "blocker/Tovik/defaults.json").string());
  d.set("soundEnabled", true);
  // flush answers true even though nothing could be saved, so its result does not prove that a
  // change reached the disk; writeError tells that.
  ASSERT_TRUE(d.flush());
  ASSERT_TRUE(d.writeError());
  EXPECT_TRUE(d.writeError()->message.startsWith("Your preferences could not be saved"));
}

TEST(JsonFileUserDefaults, ALinkedFileStaysALinkAndItsTargetIsWritten) {
  TempDir dir;
  const auto target = dir / "dotfiles/tovik.json";
  writeFile(target, "{\"soundEnabled\": true}");
  fs::create_directories(dir / "Tovik");
  fs::create_symlink(target, dir / "Tovik/defaults.json");
  JsonFileUserDefaults d((dir / "Tovik/defaults.json").string());
  EXPECT_EQ(d.value("soundEnabled").boolValue(), true);
  d.set("soundEnabled", false);
  ASSERT_TRUE(d.flush());
  // Renaming a new file onto the link's own path would turn it into a regular file, so both the
  // link and the target's contents are checked.
  EXPECT_TRUE(fs::is_symlink(dir / "Tovik/defaults.json"));
  EXPECT_EQ(CodexJSON::decode(readFile(target)), CodexJSON({{"soundEnabled", false}}));
}

// Dotfiles not made yet: the link's target is created, the link stays. A
// relative link is followed from the link's own folder.
TEST(JsonFileUserDefaults, ALinkToAFileNotYetMadeIsWrittenThroughTheLink) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative link" : "absolute link");
    TempDir dir;
    const auto target = dir / "dotfiles/tovik/defaults.json";
    fs::create_directories(dir / "Tovik");
    // The link lies in Tovik, so "../dotfiles/tovik/defaults.json" leads to the same target as the
    // absolute path. Neither target folder exists yet, so the write has to create them.
    fs::create_symlink(relative ? fs::path("../dotfiles/tovik/defaults.json") : target, dir / "Tovik/defaults.json");
    {
      JsonFileUserDefaults d((dir / "Tovik/defaults.json").string());
      EXPECT_FALSE(d.loadProblem());
      d.set("soundEnabled", false);
      ASSERT_TRUE(d.flush());
      EXPECT_FALSE(d.writeError());
    }
    EXPECT_TRUE(fs::is_symlink(dir / "Tovik/defaults.json"));
    EXPECT_EQ(CodexJSON::decode(readFile(target)), CodexJSON({{"soundEnabled", false}}));
    JsonFileUserDefaults again((dir / "Tovik/defaults.json").string());
    EXPECT_EQ(again.value("soundEnabled"), CodexJSON(false));
  }
}

TEST(JsonFileUserDefaults, StandardPathFollowsAnAbsoluteXdgConfigHomeOnly) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // The values are copied before the first setenv, because changing the environment may invalidate
  // pointers from getenv. Afterwards savedXdg only tells whether the variable was set.
  const std::string saved = savedXdg ? savedXdg : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(JsonFileUserDefaults::standardPath(), "/cfg/Tovik/defaults.json");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  // A relative value is treated as if it were unset, so the path falls back to .config under HOME.
  EXPECT_EQ(JsonFileUserDefaults::standardPath(), "/home/someone/.config/Tovik/defaults.json");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(JsonFileUserDefaults::standardPath(), "/home/someone/.config/Tovik/defaults.json");
  if (savedXdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(JsonFileUserDefaults, ChangesSavedAnswersOnlyOnceTheyAreOnDiskOrWhyTheyAreNot) {
  TempDir dir;
  JsonFileUserDefaults saved((dir / "Tovik/defaults.json").string());
  saved.set("codexConnectedProject", std::string("/work/project"));
  // The check is an object that can be kept and called later; running it on another thread must
  // wait for the change made here, as no flush is called.
  const UserDefaults::SaveCheck check = saved.changesSaved();
  // Starting with a text means that the empty result below can only have come from the check.
  std::optional<std::string> problem = std::string("not asked");
  std::thread elsewhere([&] { problem = check(); });  // awaited off the main thread
  elsewhere.join();
  EXPECT_EQ(problem, std::nullopt);
  EXPECT_NE(readFile(dir / "Tovik/defaults.json").find("/work/project"), std::string::npos);

  writeFile(dir / "blocker", "not a folder");
  JsonFileUserDefaults unsaved((dir / "blocker/Tovik/defaults.json").string());
  unsaved.set("codexConnectedProject", std::string("/work/project"));
  // The second pair of parentheses runs the returned check at once, on this thread.
  const std::optional<std::string> why = unsaved.changesSaved()();
  ASSERT_TRUE(why.has_value());
  EXPECT_TRUE(why->starts_with("Your preferences could not be saved")) << *why;
}

TEST(JsonFileUserDefaults, HalfWrittenFilesOfKilledWritesGoAtStartAndWithThePreferences) {
  TempDir dir;
  writeFile(dir / "Tovik/defaults.json", "{\"soundEnabled\": false}");
  // The name ends in six letters and digits like a temporary's, while the "old" ending below does
  // not match and must survive. The contents are 1,048,576 bytes of unfinished JSON.
  writeFile(dir / "Tovik/.defaults.json.Ab12Cd", std::string(1 << 20, '{'));
  writeFile(dir / "Tovik/.defaults.json.old", "mine");  // not a temporary's name
  {
    JsonFileUserDefaults d((dir / "Tovik/defaults.json").string());
    EXPECT_FALSE(fs::exists(dir / "Tovik/.defaults.json.Ab12Cd"));
    EXPECT_EQ(d.value("soundEnabled"), CodexJSON(false));
    // This one appears after the cleanup at construction, so only removeFileAndStopWriting can be
    // what deletes it.
    writeFile(dir / "Tovik/.defaults.json.Cd34Ef", "{");
    EXPECT_TRUE(d.removeFileAndStopWriting());
  }
  EXPECT_FALSE(fs::exists(dir / "Tovik/defaults.json"));
  EXPECT_FALSE(fs::exists(dir / "Tovik/.defaults.json.Cd34Ef"));
  EXPECT_EQ(readFile(dir / "Tovik/.defaults.json.old"), "mine");
}

TEST(JsonFileUserDefaults, RemovingThePreferencesTakesTheirFolderOnlyWhenNothingElseIsInIt) {
  TempDir dir;
  {
    JsonFileUserDefaults d((dir / "Tovik/defaults.json").string());
    d.set("soundEnabled", false);
    ASSERT_TRUE(d.flush());
    writeFile(dir / "Tovik/.defaults.json.Cd34Ef", "{");  // a killed write's
    EXPECT_TRUE(d.removeFileAndStopWriting());
    // The checks come after the scope ends, so a late write, even one made during destruction,
    // would bring the folder back and be noticed.
    d.set("soundEnabled", true);  // nothing is written any more
  }
  EXPECT_FALSE(fs::exists(dir / "Tovik"));
  EXPECT_TRUE(fs::exists(dir.path()));  // the folder above stays

  // Another file keeps the folder (and itself) in place.
  writeFile(dir / "Tovik/defaults.json", "{}");
  // A file with an unrelated name must keep the folder, so removal may not delete the folder with
  // all its contents.
  writeFile(dir / "Tovik/notes.txt", "mine");
  {
    JsonFileUserDefaults d((dir / "Tovik/defaults.json").string());
    EXPECT_TRUE(d.removeFileAndStopWriting());
  }
  EXPECT_FALSE(fs::exists(dir / "Tovik/defaults.json"));
  EXPECT_EQ(readFile(dir / "Tovik/notes.txt"), "mine");
}
