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
  } cases[] = {
      {"trailing comma", "{" + kept + ", \"soundVolume\": 0.05,}", nullptr},
      {"number too large to hold", "{" + kept + ", \"autoCloseInterval\": 1e400}", "autoCloseInterval"},
      {"value of another kind", "{" + kept + ", \"soundVolume\": \"loud\"}", "soundVolume"},
      {"cut off in a text", "{" + kept + ", \"homeTile2\": \"batt", "homeTile2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path path = folder / "defaults.json";
    std::ofstream(path) << c.file;

    auto* file = new JsonFileUserDefaults(path.string());
    SettingsViewFixture f(true, std::unique_ptr<UserDefaults>(file));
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
    if (c.unreadable) EXPECT_TRUE(saved[c.unreadable].isNull());

    // Told where a person looks: one line in the settings window, with the
    // kept file's name and the preference that took its default.
    QLabel* line = problemLine(*f.view);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_NE(line->text().indexOf(QString::fromStdString(copies[0].string())), -1) << line->text().toStdString();
    if (c.unreadable) {
      EXPECT_NE(line->text().indexOf(QString::fromUtf8(c.unreadable)), -1);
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
