// The media keys on a headless desktop that grants grabs, a fake output and
// a fake panel, and a fake clock.

#include "MediaKeys.h"

#include <gtest/gtest.h>

#include "HeadlessDesktopInput.h"
#include "ManualScheduler.h"
#include "VirtualKey.h"

namespace {

using Key = MediaKeys::Key;
namespace VK = VirtualKey;
// Held with a volume or brightness key, these two modifiers make the step 1/64 instead of 1/16.
constexpr uint64_t fine = VK::shiftFlag | VK::optionFlag;

// An output kept in memory. An empty `now` stands for no working output, and `fails` refuses
// writes while the reading stays good.
struct FakeVolume : VolumeControl {
  std::optional<Reading> reading() const override { return now; }
  void write(std::optional<bool> muted, std::optional<double> level, Done done) override {
    // Recorded before the failure check, so that tests can count attempts that were refused too.
    writes.push_back({muted, level});
    if (fails || !now) return done(false);
    if (muted) now->muted = *muted;
    // Setting a level ends the boosted state; muting alone leaves it as it is.
    if (level) now->level = *level, now->boosted = false;
    done(true);
  }
  // What someone else did.
  void change(Reading r) {
    // Unlike `write`, this calls `onChange`: it is how the keys learn of a change they did not
    // make themselves.
    now = r;
    if (onChange) onChange(now);
  }
  std::optional<Reading> now = Reading{0.5, false, false};
  std::vector<std::pair<std::optional<bool>, std::optional<double>>> writes;
  bool fails = false;
};

// A panel without a change callback: when the desktop moves it, the new level can only be found by
// reading again.
struct FakeBacklight : BacklightControl {
  bool available() const override { return present; }
  std::optional<double> level() const override { return present ? std::optional(now) : std::nullopt; }
  void write(double level, std::function<void(bool)> done) override {
    written.push_back(level);
    if (fails) return done(false);
    now = level;
    done(true);
  }
  bool present = true, fails = false;
  double now = 0.5;
  std::vector<double> written;
};

// Grabs are offered before the keys start, so that starting can take them. `keys` is declared last
// because it points at the members above it: they are built before it and destroyed after it.
struct Harness {
  Harness() {
    input.offerGrabs(true);
    keys.start();
  }
  void press(uint16_t code, uint64_t flags = 0) { input.keyDown(code, flags); }

  HeadlessDesktopInput input;
  ManualScheduler clock;
  FakeVolume volume;
  FakeBacklight backlight;
  bool enabled = true, feedbackWanted = true;
  int pops = 0;
  std::optional<NotchHUD> hud;
  MediaKeys keys{{.input = &input,
                  .scheduler = &clock,
                  .volume = &volume,
                  .backlight = &backlight,
                  .enabled = [this] { return enabled; },
                  .setHUD = [this](const std::optional<NotchHUD>& h) { hud = h; },
                  .feedbackWanted = [this] { return feedbackWanted; },
                  .playFeedback = [this] { ++pops; }}};
};

}  // namespace

TEST(MediaKeys, Steps) {
  struct Case {
    double level;
    bool up, fine;
    double expected;
  };
  // A step goes to the next mark of the grid and does not add a fixed amount. From 0.53, which is
  // 8.48 sixteenths, up leads to 9/16 = 0.5625; from 0.03 down leads to 0. A level already on a
  // mark moves one whole step, and the ends hold at 0 and 1.
  for (const Case& c : {Case{0.53, true, false, 0.5625}, Case{0.5, true, true, 33.0 / 64}, Case{0.5, true, false, 9.0 / 16},
                        Case{1.0, true, false, 1.0}, Case{0.03, false, false, 0.0}, Case{0.5, false, false, 7.0 / 16},
                        Case{0, false, true, 0}})
    EXPECT_DOUBLE_EQ(MediaKeys::step(c.level, c.up, c.fine), c.expected) << c.level << c.up << c.fine;
}

TEST(MediaKeys, VolumeKeysInGrabMode) {
  using Reading = VolumeControl::Reading;
  struct Case {
    const char* name;
    Reading before;
    uint16_t key;
    uint64_t flags;
    Reading after;
    bool pop;
  };
  // Up lifts the mute, while down lowers the level and stays muted. Only the up and down keys pop,
  // and only when the result can be heard, so neither direction of the mute key makes a sound. Up
  // leaves a boosted output alone; down brings it to 15/16 and ends the boost.
  const std::vector<Case> cases{
      {"up", {0.5, false, false}, VK::volumeUp, 0, {0.5625, false, false}, true},
      {"fine up", {0.5, false, false}, VK::volumeUp, fine, {33.0 / 64, false, false}, true},
      {"full stays full", {1.0, false, false}, VK::volumeUp, 0, {1.0, false, false}, true},
      {"boosted stays boosted", {1.0, false, true}, VK::volumeUp, 0, {1.0, false, true}, true},
      {"boosted down", {1.0, false, true}, VK::volumeDown, 0, {0.9375, false, false}, true},
      {"muted up unmutes", {0.5, true, false}, VK::volumeUp, 0, {0.5625, false, false}, true},
      {"muted down stays muted", {0.5, true, false}, VK::volumeDown, 0, {0.4375, true, false}, false},
      {"mute", {0.5, false, false}, VK::mute, 0, {0.5, true, false}, false},
      {"unmute", {0.5, true, false}, VK::mute, 0, {0.5, false, false}, false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.volume.now = c.before;
    h.keys.permission.refresh();
    h.press(c.key, c.flags);
    EXPECT_EQ(h.volume.now, c.after) << c.name;
    ASSERT_TRUE(h.hud) << c.name;
    EXPECT_EQ(*h.hud, (NotchHUD{NotchHUD::Kind::volume, c.after.level, c.after.muted})) << c.name;
    EXPECT_EQ(h.pops, c.pop ? 1 : 0) << c.name;
  }
  // The desktop's choice of no sound is kept.
  Harness quiet;
  quiet.feedbackWanted = false;
  quiet.press(VK::volumeUp);
  EXPECT_TRUE(quiet.hud);
  EXPECT_EQ(quiet.pops, 0);
}

TEST(MediaKeys, FailedWritesShowNothing) {
  Harness h;
  h.volume.fails = true;
  h.backlight.fails = true;
  // All three keys reach their backend, two writes to the volume and one to the panel at 0.5 -
  // 1/16 = 0.4375, but a refused write must neither show a level nor make a sound.
  for (uint16_t code : {VK::volumeUp, VK::mute, VK::brightnessDown}) h.press(code);
  EXPECT_EQ(h.volume.writes.size(), 2u);
  EXPECT_EQ(h.backlight.written, std::vector<double>{0.4375});
  EXPECT_FALSE(h.hud);
  EXPECT_EQ(h.pops, 0);
}

TEST(MediaKeys, BrightnessKeysStepThePanel) {
  Harness h;
  // Less than one step is left, so down lands exactly on 0, and a fine step from there gives 1/64.
  h.backlight.now = 0.03;
  h.press(VK::brightnessDown);
  EXPECT_EQ(h.backlight.written, std::vector<double>{0});
  EXPECT_EQ(h.hud, (NotchHUD{NotchHUD::Kind::brightness, 0, false}));
  h.press(VK::brightnessUp, fine);
  EXPECT_DOUBLE_EQ(h.backlight.written.back(), 1.0 / 64);
  EXPECT_EQ(h.pops, 0);
}

TEST(MediaKeys, TheDisplayStaysUntilOnePointSixSecondsAfterTheLastPress) {
  Harness h;
  // Each press starts the countdown anew. If it ran from the first press, the display would
  // already be gone in the check 1.5 s after the third.
  for (int i = 0; i < 3; ++i) {
    h.press(VK::volumeDown);
    h.clock.advance(0.5);
    EXPECT_TRUE(h.hud) << i;
  }
  h.clock.advance(1.0);  // 1.5 s after the third
  EXPECT_TRUE(h.hud);
  h.clock.advance(0.11);
  EXPECT_FALSE(h.hud);
}

TEST(MediaKeys, AKeyClassIsGrabbedOnlyWhileItsBackendWorks) {
  Harness h;
  // Neither backend works now: the output has no reading and the panel is absent. The keys must
  // then be left to others, the fine combinations included.
  h.volume.now.reset();
  h.backlight.present = false;
  h.keys.permission.refresh();
  for (Key key : MediaKeys::allKeys) EXPECT_FALSE(h.keys.isGrabbed(key));
  EXPECT_FALSE(h.input.isGrabbed({VK::volumeUp, fine}));

  h.volume.now = VolumeControl::Reading{0.5, false, false};
  // No refresh is called this time: the regular poll alone has to notice that the output is back
  // and grab its keys.
  h.clock.advance(MediaKeys::pollInterval);
  EXPECT_TRUE(h.keys.isGrabbed(Key::mute));
  EXPECT_TRUE(h.input.isGrabbed({VK::volumeUp, fine}));
  EXPECT_FALSE(h.keys.isGrabbed(Key::brightnessUp));

  h.backlight.present = true;
  // The two classes change places within one poll, showing that each follows its own backend and
  // that grabs are given back as well as taken.
  h.volume.now.reset();
  h.clock.advance(MediaKeys::pollInterval);
  EXPECT_TRUE(h.keys.isGrabbed(Key::brightnessDown));
  EXPECT_FALSE(h.keys.isGrabbed(Key::volumeUp));
  EXPECT_FALSE(h.input.isGrabbed({VK::volumeUp, fine}));
}

TEST(MediaKeys, SwitchingOffLetsGoOfEveryKeyAtOnce) {
  Harness h;
  h.keys.permission.refresh();
  // Make sure the keys are held to begin with, or the checks after stop would pass without proving
  // anything.
  for (Key key : MediaKeys::allKeys) ASSERT_TRUE(h.keys.isGrabbed(key));
  h.enabled = false;
  h.keys.stop();
  for (Key key : MediaKeys::allKeys) {
    EXPECT_FALSE(h.keys.isGrabbed(key));
    EXPECT_FALSE(h.input.isGrabbed({MediaKeys::code(key), 0}));
    EXPECT_FALSE(h.input.isGrabbed({MediaKeys::code(key), fine}));
  }
  EXPECT_FALSE(h.keys.isRunning());
  // Time passes to show that no poll is left running that would grab the keys again.
  h.clock.advance(10);
  EXPECT_FALSE(h.keys.isGrabbed(Key::volumeUp));
  // Seen keys are not followed either.
  h.press(VK::volumeUp);
  h.volume.change({0.8, false, false});
  EXPECT_FALSE(h.hud);
}

TEST(MediaKeys, KeysHeldByTheDesktopShowWhatItDid) {
  Harness h;
  // The desktop held the keys first.
  h.keys.stop();
  // Only the plain keys are taken by the desktop; the combinations with the fine modifiers stay
  // free. This has to happen between stop and start, because starting is what tries to grab.
  for (uint16_t code : {VK::volumeUp, VK::volumeDown, VK::mute, VK::brightnessUp, VK::brightnessDown})
    h.input.holdElsewhere({code, 0});
  h.keys.start();
  EXPECT_FALSE(h.keys.isGrabbed(Key::volumeUp));

  // A change long after a key is someone else's business.
  h.volume.change({0.7, false, false});
  EXPECT_FALSE(h.hud);

  h.press(VK::volumeDown, fine);  // not grabbed with Shift+Alt by the desktop: ours
  // Clear what our own press left behind, so that the checks below see only what follows from the
  // key held by the desktop.
  h.hud.reset();
  h.volume.writes.clear();
  // The key is seen but not grabbed, so nothing is written and nothing shown yet. The change 0.4 s
  // later is taken as its result and shown without a pop.
  h.input.keyDown(VK::volumeUp);
  EXPECT_FALSE(h.hud);
  h.clock.advance(0.4);
  h.volume.change({0.75, false, false});
  EXPECT_EQ(h.hud, (NotchHUD{NotchHUD::Kind::volume, 0.75, false}));
  EXPECT_TRUE(h.volume.writes.empty());
  EXPECT_EQ(h.pops, 1);  // only the grabbed press before
  h.clock.advance(2);
  EXPECT_FALSE(h.hud);
  // By now the key press is more than two seconds old, so this change no longer belongs to it.
  h.volume.change({0.8, false, false});
  EXPECT_FALSE(h.hud);

  // The panel is read again until it moves, for a second.
  h.input.keyDown(VK::brightnessUp);
  h.clock.advance(0.3);
  EXPECT_FALSE(h.hud);
  // The panel moves 0.3 s after the key, and the next reading within 0.1 s finds it.
  h.backlight.now = 0.6;
  h.clock.advance(0.1);
  EXPECT_EQ(h.hud, (NotchHUD{NotchHUD::Kind::brightness, 0.6, false}));
  EXPECT_TRUE(h.backlight.written.empty());
  h.clock.advance(2);
  h.input.keyDown(VK::brightnessDown);
  // The second of watching is over before the panel moves, so the new level is not put down to the
  // key.
  h.clock.advance(1.05);
  h.backlight.now = 0.2;
  h.clock.advance(1);
  EXPECT_FALSE(h.hud);
}

TEST(MediaKeys, HeadlessInputIsRestrictedAndGrabsNothing) {
  Harness h;
  // Withdraws the grabs after the keys have started; the refresh must then both report the
  // restriction and let go of the keys already held.
  h.input.offerGrabs(false);
  h.keys.permission.refresh();
  EXPECT_EQ(h.keys.permission.status(), PermissionAccess::Status::restricted);
  for (Key key : MediaKeys::allKeys) EXPECT_FALSE(h.keys.isGrabbed(key));
  // There is nobody to ask on such a desktop, so the request must end at once and not stay open.
  h.keys.permission.requestAccess();
  EXPECT_FALSE(h.keys.permission.requesting());
}
