// A preferences file that cannot be read in full, as a person meets it: every
// preference that can be read is kept, only a value that cannot be read takes
// its default, the file as it was is kept beside it, and the settings window
// says so once, naming the kept file.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JsonFileUserDefaults.h"
#include "SettingsViewFixture.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> keptFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("defaults.json.corrupt-")) out.push_back(e.path());
  return out;
}

// A preferences file as a person left it, in a folder of its own, read as
// the app reads it at start, with the settings window open.
struct HandEditedFile {
  explicit HandEditedFile(const std::string& text)
      : path(written(folder / "defaults.json", text)),
        file(new JsonFileUserDefaults(path.string())),
        settings(true, std::unique_ptr<UserDefaults>(file)) {}
  static fs::path written(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
  }
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  const fs::path path;
  JsonFileUserDefaults* file;  // owned by the settings
  SettingsViewFixture settings;
};

QLabel* problemLine(const SettingsView& view) {
  return view.findChild<QLabel*>(QStringLiteral("preferencesProblem"));
}

}  // namespace

TEST(UnreadablePreferences, EachKeepsEveryOtherPreferenceAndIsToldOnceWithTheKeptFile) {
  // Three preferences a person set, and one more that may be unreadable.
  const std::string kept = R"("outfitChoice": "pirate", "homeTile1": "shelf", "hotkeyCode": 40)";
  const struct {
    const char* name;
    std::string file;
    const char* unreadable;  // the key that takes its default, if any
    const char* label;       // and how the window names it
  } cases[] = {
      {"trailing comma", "{" + kept + ", \"soundVolume\": 0.05,}", nullptr, nullptr},
      {"number too large to hold", "{" + kept + ", \"autoCloseInterval\": 1e400}", "autoCloseInterval",
       "Close the file screen after"},
      {"value of another kind", "{" + kept + ", \"soundVolume\": \"loud\"}", "soundVolume", "Volume"},
      {"cut off in a text", "{" + kept + ", \"homeTile2\": \"batt", "homeTile2", "Right tile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandEditedFile edited(c.file);
    const fs::path& folder = edited.folder;
    const fs::path& path = edited.path;
    JsonFileUserDefaults* file = edited.file;
    SettingsViewFixture& f = edited.settings;
    EXPECT_EQ(f.state.outfitChoice(), "pirate");
    EXPECT_EQ(f.state.homeTile1(), HomeWidget::shelf);
    EXPECT_EQ(f.state.hotkeyCode, 40);
    EXPECT_EQ(f.state.autoCloseInterval(), 15);
    EXPECT_EQ(f.state.homeTile2(), HomeWidget::smart);
    if (!c.unreadable) EXPECT_DOUBLE_EQ(f.state.soundVolume(), 0.05);
    else if (std::string(c.unreadable) == "soundVolume") EXPECT_DOUBLE_EQ(f.state.soundVolume(), 0.12);

    // The file as it was is beside it; what was read is on disk at once.
    const auto copies = keptFiles(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), c.file);
    ASSERT_TRUE(file->flush());
    CodexJSON saved = CodexJSON::decode(readFile(path));
    EXPECT_EQ(*saved["outfitChoice"].stringValue(), "pirate");
    EXPECT_EQ(*saved["homeTile1"].stringValue(), "shelf");
    EXPECT_EQ(saved["hotkeyCode"].asInt(), 40);
    if (c.unreadable) {
      EXPECT_TRUE(saved[c.unreadable].isNull());
    }

    // Told where a person looks: one line in the settings window, with the
    // kept file's name and the preference that took its default.
    QLabel* line = problemLine(*f.view);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("\n") + QString::fromStdString(copies[0].string())))
        << line->text().toStdString();
    if (c.unreadable) {
      EXPECT_NE(line->text().indexOf(QStringLiteral("“%1”").arg(QString::fromUtf8(c.label))), -1);
      EXPECT_EQ(line->text().indexOf(QString::fromUtf8(c.unreadable)), -1);
    }
    EXPECT_EQ(f.view->findChildren<QLabel*>(QStringLiteral("preferencesProblem")).size(), 1);
    if (c.unreadable && std::string(c.unreadable) == "autoCloseInterval") {
      QDir().mkpath(QStringLiteral(TOVIK_SCREENSHOT_DIR "/settings"));
      f.view->grab().save(QStringLiteral(TOVIK_SCREENSHOT_DIR "/settings/preferences-kept-aside.png"));
    }

    // Once: the next start reads a sound file and says nothing.
    SettingsViewFixture again(true, std::make_unique<JsonFileUserDefaults>(path.string()));
    EXPECT_EQ(again.state.outfitChoice(), "pirate");
    EXPECT_EQ(problemLine(*again.view), nullptr);
    EXPECT_EQ(keptFiles(folder).size(), 1u);
  }
}

// The slips of a hand edit, through the real reader, the store and the
// window's notice: what is kept (the whole rewritten file), and the notice,
// which names each lost preference by its label in the window's order and
// claims no more than was kept. "%1" is the kept copy's path, on a line of
// its own.
TEST(UnreadablePreferences, HandEditsKeepEveryReadablePreferenceAndSayTrulyWhatWasLost) {
  auto allRead = [](int line) {
    return QStringLiteral(
               "Your preferences file has a mistake near line %1, but every preference in it could be read and is "
               "kept. The file as it was is kept as\n")
               .arg(line) +
           QStringLiteral("%1");
  };
  const struct {
    const char* name;
    std::string file;
    CodexJSON kept;
    QString notice;
  } cases[] = {
      {"missing comma", "{\"homeTile1\": \"shelf\"\n\"outfitChoice\": \"pirate\", \"soundVolume\": 0.05}",
       {{"homeTile1", "shelf"}, {"outfitChoice", "pirate"}, {"soundVolume", 0.05}}, allRead(2)},
      {"unquoted key", R"({"homeTile1": "shelf", soundVolume: 0.05, "outfitChoice": "pirate"})",
       {{"homeTile1", "shelf"}, {"outfitChoice", "pirate"}, {"soundVolume", 0.05}}, allRead(1)},
      {"stray bracket", R"({"homeTile1": ], "outfitChoice": "pirate", "soundVolume": 0.05})",
       {{"outfitChoice", "pirate"}, {"soundVolume", 0.05}},
       QStringLiteral("In your preferences file, “Left tile” could not be read or used, so its default takes its place; "
                      "every other preference is kept. The file as it was is kept as\n%1")},
      {"broken nested value", R"({"homeTile1": "shelf", "outfitChoice": {"hat": [1, 2,}, "soundVolume": 0.05})",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.05}},
       QStringLiteral("In your preferences file, “Tovik's outfit” could not be read or used, so its default takes its "
                      "place; every other preference is kept. The file as it was is kept as\n%1")},
      {"nested value that swallows a member",
       R"({"outfitChoice": {"hat": [1, 2, "soundVolume": 0.05}, "homeTile1": "shelf"})",
       {{"homeTile1", "shelf"}},
       QStringLiteral("In your preferences file, “Tovik's outfit” could not be read or used, so its default takes its "
                      "place. Only part of the file could be read: line 1 could not be made out and may hold more "
                      "preferences. Every preference that was read is kept; the rest is in the file as it was, kept "
                      "as\n%1")},
      {"brace missing in the file as Tovik writes it",
       "{\n  \"homeTile1\": \"shelf\",\n  \"outfitChoice\": {\n    \"hat\": 1,\n  \"soundVolume\": 0.05\n}\n",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.05}},
       QStringLiteral("In your preferences file, “Tovik's outfit” could not be read or used, so its default takes its "
                      "place; every other preference is kept. The file as it was is kept as\n%1")},
      {"duplicate key", R"({"soundVolume": 0.05, "homeTile1": "shelf", "soundVolume": 0.1,})",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.1}},
       QStringLiteral("Your preferences file has a mistake near line 1, but every preference in it could be read and "
                      "is kept. “Volume” is given more than once; Tovik uses the last value it could read. The file "
                      "as it was is kept as\n%1")},
      {"escaped quote in a key", R"({"say \"hi\"": true, "homeTile1": "shelf",})",
       {{"say \"hi\"", true}, {"homeTile1", "shelf"}}, allRead(1)},
      {"a line that names no preference",
       "{\n  \"homeTile1\": \"shelf\",\n  what is this\n  \"soundVolume\": 0.05\n}\n",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.05}},
       QStringLiteral("Only part of your preferences file could be read: line 3 could not be made out and may hold "
                      "more preferences. Every preference that was read is kept; the rest is in the file as it was, "
                      "kept as\n%1")},
      {"several lost, named in the window's order",
       "{\"teleprompter.speed\": fast, \"soundVolume\": lou, \"hotkeyCode\": \"N\", \"homeTile2\": \"batt\n"
       ", \"homeTile1\": ], \"hotkeyFlags\": \"cmd\", \"outfitChoice\": \"pirate\"}",
       {{"outfitChoice", "pirate"}},
       QStringLiteral("In your preferences file, “Left tile”, “Right tile”, “Volume”, “Shortcut” and "
                      "“teleprompter.speed” could not be read or used, so their defaults take their place; every other preference is "
                      "kept. The file as it was is kept as\n%1")},
      // Read in full, but values the load rules refuse: as if unreadable.
      {"values Tovik cannot use",
       R"({"breakInterval": 2000, "homeTile2": "bogus", "autoCloseInterval": 2, "outfitChoice": "pirate"})",
       {{"outfitChoice", "pirate"}},
       QStringLiteral("In your preferences file, “Right tile”, “Close the file screen after” and “Break reminder interval” could not be "
                      "read or used, so their defaults take their place; every other preference is kept. The file as "
                      "it was is kept as\n%1")},
      {"an unreadable value beside values Tovik cannot use",
       R"({"homeTile1": clock, "breakInterval": 2000, "homeTile2": "bogus", "autoCloseInterval": 2, "soundVolume": 0.05})",
       {{"soundVolume", 0.05}},
       QStringLiteral("In your preferences file, “Left tile”, “Right tile”, “Close the file screen after” and “Break "
                      "reminder interval” could not be read or used, so their defaults take their place; every other preference is kept. "
                      "The file as it was is kept as\n%1")},
      // A slip that cost nothing is told beside the values Tovik cannot use.
      {"a value Tovik cannot use and a missing comma",
       "{\n  \"breakInterval\": 2000,\n  \"homeTile1\": \"shelf\"\n  \"soundVolume\": 0.05\n}\n",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.05}},
       QStringLiteral("In your preferences file, “Break reminder interval” could not be read or used, so its default "
                      "takes its place; every other preference is kept. Line 4 also has a mistake, which Tovik read "
                      "past. The file as it was is kept as\n%1")},
      // Valid JSON, but a key given twice: the last value, said and written once.
      {"duplicate key in valid JSON", R"({"soundVolume": 0.05, "homeTile1": "shelf", "soundVolume": 0.1})",
       {{"homeTile1", "shelf"}, {"soundVolume", 0.1}},
       QStringLiteral("In your preferences file, “Volume” is given more than once; Tovik uses the last value it "
                      "could read. The file as it was is kept as\n%1")},
      {"a volume below none", R"({"soundVolume": -5, "homeTile1": "shelf"})", {{"homeTile1", "shelf"}},
       QStringLiteral("In your preferences file, “Volume” could not be read or used, so its default takes its place; "
                      "every other preference is kept. The file as it was is kept as\n%1")},
      {"a connected project that is no text", R"({"codexConnectedProject": 42, "homeTile1": "shelf"})",
       {{"homeTile1", "shelf"}},
       QStringLiteral("In your preferences file, “codexConnectedProject” could not be read or used, so its default "
                      "takes its place; every other preference is kept. The file as it was is kept as\n%1")},
      // Valid, but more than Tovik reads: moved aside whole, and the limit said.
      {"a file over the size limit", "{\"teleprompter.script\": \"" + std::string(10 << 20, 'a') + "\"}",
       CodexJSON::Object{},
       QStringLiteral("Your preferences file could not be read: it is larger than 4 MB, the most Tovik reads, so every "
                      "preference takes its default. The file as it was is kept as\n%1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandEditedFile edited(c.file);
    ASSERT_TRUE(edited.file->flush());
    EXPECT_EQ(CodexJSON::decode(readFile(edited.path)), c.kept) << readFile(edited.path);
    const auto copies = keptFiles(edited.folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), c.file);
    QLabel* line = problemLine(*edited.settings.view);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), c.notice.arg(QString::fromStdString(copies[0].string())));
  }
}
