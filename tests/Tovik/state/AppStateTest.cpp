/*
 * Checks how AppState loads preferences from a MemoryUserDefaults, saves assignments back to it
 * and drives its services through callbacks. The tests build the store, then a ServiceLog that
 * records the callbacks, then the AppState. They compare the property values, the contents of the
 * store and the recorded calls. Load rules sit in one table of rows, run by a single test, while
 * the other tests cover untouched defaults, switching, saving, clamping and focus. The store and
 * the log are declared before the state, because the state works with both and must be destroyed
 * first.
 */
#include "AppState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UserDefaults.h"

namespace {

// Records what the preference observers switch.
struct ServiceLog {
  // Holds texts such as "clipboard on" in the order the callbacks ran, so one comparison checks
  // which services switched, in which direction and in what sequence.
  std::vector<std::string> calls;
  // Kept as float because the callback receives a float. Expected values therefore need the f
  // suffix: 0.12f is not equal to the double 0.12.
  std::vector<float> volumes;
  std::vector<bool> soundSwitch;

  // The returned callbacks capture this, so the log must outlive the AppState that receives them
  // and must not be copied or moved to another place in the meantime.
  AppStateServices services() {
    // Builds one callback for each service name. The inner lambda keeps only the pointer to the
    // name, which is enough because the callers pass string literals, and these live as long as
    // the program.
    auto sw = [this](const char* name) {
      return [this, name](bool on) { calls.push_back(std::string(name) + (on ? " on" : " off")); };
    };
    // Designated initializers must follow the order in which AppStateServices declares its
    // members, so a new entry has to go in at the matching position.
    return {
        .setSoundVolume = [this](float v) { volumes.push_back(v); },
        .setSoundEnabled = [this](bool on) { soundSwitch.push_back(on); },
        .switchClipboardHistory = sw("clipboard"),
        .switchMediaKeys = sw("mediaKeys"),
        .switchMacMonitor = sw("macMonitor"),
        .switchWeather = sw("weather"),
        .switchCalendar = sw("calendar"),
    };
  }
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

// One stored value, what the property holds after creation, and what the
// preferences hold then (null: the key is absent).
struct LoadCase {
  // Shown when a row fails, but it also steers the test: a name ending in "missing" leaves the key
  // out of the store altogether.
  std::string name;
  std::string key;
  CodexJSON stored;
  // Turns the property into text, so that Booleans, numbers, enums and strings can share one table
  // and one comparison.
  std::function<std::string(const AppState&)> read;
  std::string expected;
  // Null accepts two outcomes: the key is gone, or it is still there holding null. A key that
  // still holds something else fails the row.
  CodexJSON storedAfter;
};

// Formats with %g, which keeps six significant digits and drops trailing zeros: 0.12 gives "0.12"
// and 5400 gives "5400". Expected texts in the table must be written in that form. It also labels
// the cases of the auto close test, where NaN and the infinities print as words.
std::string str(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

std::vector<LoadCase> loadCases() {
  // Takes a pointer to a member, so a row only has to name the property. The parentheses in
  // (s.*p)() are required, since the call binds tighter than the .* operator.
  auto b = [](Published<bool> AppState::*p) {
    return [p](const AppState& s) { return std::string((s.*p)() ? "true" : "false"); };
  };
  auto n = [](Published<double> AppState::*p) { return [p](const AppState& s) { return str((s.*p)()); }; };
  // Compares the raw text of the enum, the same form in which a tile is stored.
  auto tile = [](Published<HomeWidget> AppState::*p) {
    return [p](const AppState& s) { return std::string(HomeWidgets::rawValue((s.*p)())); };
  };
  // Also serves the codexConnectedProject rows. There the outfit merely stays "auto", and the real
  // check is what remains in the store.
  auto outfit = [](const AppState& s) { return s.outfitChoice().toStdString(); };
  // The hotkey fields are plain members rather than Published ones, so they are read without a
  // call.
  auto flags = [](const AppState& s) { return std::to_string(s.hotkeyFlags); };
  auto code = [](const AppState& s) { return std::to_string(s.hotkeyCode); };
  const CodexJSON absent;
  // Each row reads: name, key, stored value, reader, expected text, value left in the store. For
  // example, "auto close 500" loads as 300 and the store must then hold 300 too, whereas "auto
  // close 3" loads the default 15 and its key must be gone.
  return {
      // Booleans: any Boolean. A value of another kind (or not finite), or
      // one its rule refuses, keeps the default and is dropped from the
      // preferences: it cannot be used.
      {"bool stored", "soundEnabled", false, b(&AppState::soundEnabled), "false", false},
      {"bool as number", "soundEnabled", 0, b(&AppState::soundEnabled), "true", absent},
      {"bool as text", "weatherEnabled", "true", b(&AppState::weatherEnabled), "false", absent},
      {"bool as null", "calendarEnabled", nullptr, b(&AppState::calendarEnabled), "true", nullptr},
      {"bool missing", "hotkeyEnabled", absent, b(&AppState::hotkeyEnabled), "false", absent},
      // Numbers: any finite number; a volume from 0 to 1.
      {"volume", "soundVolume", 0.5, n(&AppState::soundVolume), "0.5", 0.5},
      {"volume 0", "soundVolume", 0, n(&AppState::soundVolume), "0", 0},
      {"volume 1", "soundVolume", 1, n(&AppState::soundVolume), "1", 1},
      {"volume negative", "soundVolume", -5, n(&AppState::soundVolume), "0.12", absent},
      {"volume above the loudest", "soundVolume", 1.5, n(&AppState::soundVolume), "0.12", absent},
      {"volume as text", "soundVolume", "0.5", n(&AppState::soundVolume), "0.12", absent},
      {"volume NaN", "soundVolume", notANumber, n(&AppState::soundVolume), "0.12", absent},
      {"volume infinite", "soundVolume", infinite, n(&AppState::soundVolume), "0.12", absent},
      // autoCloseInterval: below 5 loads as 15 (and cannot be used), above 300 as 300.
      {"auto close 60", "autoCloseInterval", 60, n(&AppState::autoCloseInterval), "60", 60},
      {"auto close 3", "autoCloseInterval", 3, n(&AppState::autoCloseInterval), "15", absent},
      {"auto close -1", "autoCloseInterval", -1, n(&AppState::autoCloseInterval), "15", absent},
      {"auto close 5", "autoCloseInterval", 5, n(&AppState::autoCloseInterval), "5", 5},
      {"auto close 500", "autoCloseInterval", 500, n(&AppState::autoCloseInterval), "300", 300},
      {"auto close NaN", "autoCloseInterval", notANumber, n(&AppState::autoCloseInterval), "15", absent},
      {"auto close -infinity", "autoCloseInterval", -infinite, n(&AppState::autoCloseInterval), "15", absent},
      {"auto close true", "autoCloseInterval", true, n(&AppState::autoCloseInterval), "15", absent},
      // breakInterval: exactly 1800, 3000 or 5400.
      {"break 1800", "breakInterval", 1800, n(&AppState::breakInterval), "1800", 1800},
      {"break 5400", "breakInterval", 5400, n(&AppState::breakInterval), "5400", 5400},
      {"break 2400", "breakInterval", 2400, n(&AppState::breakInterval), "3000", absent},
      {"break 2000", "breakInterval", 2000, n(&AppState::breakInterval), "3000", absent},
      {"break 1800.5", "breakInterval", 1800.5, n(&AppState::breakInterval), "3000", absent},
      {"break text", "breakInterval", "1800", n(&AppState::breakInterval), "3000", absent},
      // Texts.
      {"outfit", "outfitChoice", "pirate", outfit, "pirate", "pirate"},
      {"outfit as number", "outfitChoice", 5, outfit, "auto", absent},
      {"tile", "homeTile1", "weather", tile(&AppState::homeTile1), "weather", "weather"},
      {"tile unknown", "homeTile1", "calendar", tile(&AppState::homeTile1), "clock", absent},
      {"tile bogus", "homeTile2", "bogus", tile(&AppState::homeTile2), "smart", absent},
      {"tile letter case", "homeTile2", "Clock", tile(&AppState::homeTile2), "smart", absent},
      {"tile as number", "homeTile2", 1, tile(&AppState::homeTile2), "smart", absent},
      // Integers, stored directly.
      {"flags", "hotkeyFlags", 1048576, flags, "1048576", 1048576},
      {"flags negative", "hotkeyFlags", -1, flags, "1179648", absent},
      {"flags fraction", "hotkeyFlags", 2.5, flags, "1179648", absent},
      {"flags huge", "hotkeyFlags", 1e30, flags, "1179648", absent},
      {"code", "hotkeyCode", 65535, code, "65535", 65535},
      {"code too big", "hotkeyCode", 65536, code, "45", absent},
      {"code negative", "hotkeyCode", -3, code, "45", absent},
      {"code as text", "hotkeyCode", "12", code, "45", absent},
      // The agent team's project, read by the agent team: a text, else dropped.
      {"project", "codexConnectedProject", "/home/me/p", outfit, "auto", "/home/me/p"},
      {"project as number", "codexConnectedProject", 42, outfit, "auto", absent},
      {"project as list", "codexConnectedProject", CodexJSON::Array{"/home/me/p"}, outfit, "auto", absent},
  };
}

}  // namespace

TEST(AppState, FreshPreferencesGiveEveryDefaultAndWriteNothing) {
  MemoryUserDefaults defaults;
  ServiceLog log;
  AppState state(defaults, log.services());
  EXPECT_TRUE(state.isLoaded());
  // Loading must not write the defaults out, so a preference nobody has set stays absent from the
  // store.
  EXPECT_TRUE(defaults.values().empty());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(log.volumes, std::vector<float>{0.12f});  // the sound volume is set even without a stored one
  EXPECT_EQ(log.soundSwitch, std::vector<bool>{true});  // and so is the sound switch

  EXPECT_EQ(state.mode(), IslandMode::hidden);
  EXPECT_EQ(state.view(), IslandView::overview);
  EXPECT_EQ(state.notchWidth(), 184);
  EXPECT_EQ(state.notchHeight(), 32);
  EXPECT_TRUE(state.islandScreenFrame().isNull());
  EXPECT_EQ(state.uploadDuration, 2.4);
  EXPECT_TRUE(state.soundEnabled());
  EXPECT_EQ(state.soundVolume(), 0.12);
  EXPECT_EQ(state.autoCloseInterval(), 15);
  EXPECT_EQ(state.outfitChoice(), "auto");
  EXPECT_EQ(state.homeTile1(), HomeWidget::clock);
  EXPECT_EQ(state.homeTile2(), HomeWidget::smart);
  EXPECT_FALSE(state.clipboardEnabled());
  EXPECT_TRUE(state.mediaKeysEnabled());
  EXPECT_TRUE(state.macReactionsEnabled());
  EXPECT_FALSE(state.weatherEnabled());
  EXPECT_TRUE(state.calendarEnabled());
  EXPECT_TRUE(state.breakReminderEnabled());
  EXPECT_EQ(state.breakInterval(), 3000);
  EXPECT_FALSE(state.hotkeyEnabled());
  // The same number as the 1179648 that the load table expects as text when the stored flags are
  // refused.
  EXPECT_EQ(state.hotkeyFlags, 0x120000u);
  EXPECT_EQ(state.hotkeyCode, 45);
  // The mascot's own task is seeded and focused.
  ASSERT_EQ(state.tasks().size(), 1u);
  EXPECT_EQ(state.tasks()[0], AgentTask::tovik());
  EXPECT_EQ(state.focusId(), QString("tovik"));
}

// Runs every row against its own store, log and state, so nothing carries over from one row to the
// next.
TEST(AppState, EachPreferenceLoadRule) {
  for (const LoadCase& c : loadCases()) {
    SCOPED_TRACE(c.name);
    CodexJSON::Object stored;
    if (!(c.name.ends_with("missing"))) stored[c.key] = c.stored;
    // Built from a raw object so that values no JSON file holds (NaN) reach the store too.
    MemoryUserDefaults defaults(stored);
    ServiceLog log;
    AppState state(defaults, log.services());
    EXPECT_EQ(c.read(state), c.expected);
    // A dropped or never stored key ends the row here, because there is no value left to compare.
    if (c.storedAfter.isNull() && !defaults.contains(c.key)) continue;
    // A failed ASSERT leaves the whole test function, so the rows after it would not run. The
    // EXPECT checks let the loop go on.
    ASSERT_TRUE(defaults.contains(c.key));
    const CodexJSON after = defaults.value(c.key);
    const auto n = after.numberValue();
    // NaN is unequal even to itself, so a NaN left in the store cannot be checked with EXPECT_EQ.
    if (n && std::isnan(*n)) EXPECT_TRUE(std::isnan(*c.storedAfter.numberValue()));
    else EXPECT_EQ(after, c.storedAfter);
    EXPECT_TRUE(log.calls.empty());  // loading starts and stops nothing
  }
}

// Both stored values differ from their defaults of false, so a switch fired during loading would
// show up in the log before the first assignment.
TEST(AppState, ServiceSwitchesActOnlyOnceLoaded) {
  MemoryUserDefaults defaults(CodexJSON::Object{{"clipboardEnabled", true}, {"weatherEnabled", true}});
  ServiceLog log;
  AppState state(defaults, log.services());
  EXPECT_TRUE(state.clipboardEnabled());
  EXPECT_TRUE(log.calls.empty());

  state.clipboardEnabled.set(true);  // also an unchanged value switches and saves
  state.weatherEnabled.set(false);
  state.mediaKeysEnabled.set(false);
  state.macReactionsEnabled.set(true);
  state.calendarEnabled.set(false);
  // Compares order and count as well: five assignments give exactly five entries. The setting
  // macReactionsEnabled reports through the callback named macMonitor.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"clipboard on", "weather off", "mediaKeys off", "macMonitor on",
                                                 "calendar off"}));
  EXPECT_EQ(defaults.value("weatherEnabled"), CodexJSON(false));
  EXPECT_EQ(defaults.value("mediaKeysEnabled"), CodexJSON(false));
  EXPECT_EQ(defaults.value("calendarEnabled"), CodexJSON(false));
}

TEST(AppState, AssignmentsAreSavedAtOnceWithTheirKinds) {
  MemoryUserDefaults defaults;
  ServiceLog log;
  AppState state(defaults, log.services());
  state.soundEnabled.set(false);
  state.soundVolume.set(0.4);
  state.outfitChoice.set("wizard");
  state.homeTile1.set(HomeWidget::battery);
  state.breakInterval.set(1800);
  state.hotkeyEnabled.set(true);
  state.breakReminderEnabled.set(true);  // unchanged, saved all the same
  // Compares the whole store, so it also proves that preferences not assigned here, such as
  // weatherEnabled, were not written along with the others. The tile is saved as the text
  // "battery", and the switches as Booleans.
  EXPECT_EQ(CodexJSON(defaults.values()), CodexJSON({{"soundEnabled", false},
                                                     {"soundVolume", 0.4},
                                                     {"outfitChoice", "wizard"},
                                                     {"homeTile1", "battery"},
                                                     {"breakInterval", 1800},
                                                     {"hotkeyEnabled", true},
                                                     {"breakReminderEnabled", true}}));
  // Looks at the last entry because loading has already recorded 0.12f.
  EXPECT_EQ(log.volumes.back(), 0.4f);
  EXPECT_EQ(log.soundSwitch, (std::vector<bool>{true, false}));
}

// Assigning follows other rules than loading. An assigned 2 is raised to 5, while a stored 3 is
// refused and gives 15. Minus infinity becomes 5 here but 15 on load, and NaN gives 15 both ways.
TEST(AppState, AutoCloseIntervalStaysWithinItsLimits) {
  struct Case {
    double assigned, held;
  };
  for (const Case c : {Case{2, 5}, Case{500, 300}, Case{60, 60}, Case{notANumber, 15}, Case{infinite, 300}, Case{-infinite, 5}}) {
    SCOPED_TRACE(str(c.assigned));
    MemoryUserDefaults defaults;
    ServiceLog log;
    AppState state(defaults, log.services());
    std::vector<double> published;
    auto sub = state.autoCloseInterval.subscribeToChanges([&](const double& v) { published.push_back(v); });
    state.autoCloseInterval.set(c.assigned);
    EXPECT_EQ(state.autoCloseInterval(), c.held);
    EXPECT_EQ(defaults.value("autoCloseInterval"), CodexJSON(c.held));
    ASSERT_FALSE(published.empty());
    // Only the last published value has to be the corrected one, so a subscriber may see other
    // values before it.
    EXPECT_EQ(published.back(), c.held);
  }
}

TEST(AppState, FocusTaskFallsBackToTheFirstTask) {
  MemoryUserDefaults defaults;
  ServiceLog log;
  AppState state(defaults, log.services());
  // A copy that differs only in its id, so the lookups below can succeed only by comparing ids.
  AgentTask other = AgentTask::tovik();
  other.id = "other";
  state.tasks.set({AgentTask::tovik(), other});
  state.focusId.set(QString("other"));
  EXPECT_EQ(state.focusTask()->id, "other");
  // An id that matches no task and an empty focus both lead to the first task in the list, here
  // "tovik".
  state.focusId.set(QString("missing"));
  EXPECT_EQ(state.focusTask()->id, "tovik");
  state.focusId.set(std::nullopt);
  EXPECT_EQ(state.focusTask()->id, "tovik");
  state.tasks.set({});
  // With no tasks there is nothing to fall back to, so the result is empty and callers must test
  // it before use.
  EXPECT_FALSE(state.focusTask());

  // Seeding adds the task once and keeps a focus that is set.
  state.focusId.set(QString("other"));
  // The list was emptied above, so the first call adds the task and the second must find it there.
  // The focus stays "other" even though no task has that id now.
  state.loadTovik();
  state.loadTovik();
  EXPECT_EQ(state.tasks().size(), 1u);
  EXPECT_EQ(state.focusId(), QString("other"));
}
