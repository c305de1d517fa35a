// The mascot's reactions to the machine: load hysteresis, heat and battery
// notices on a fake clock; fake /proc and /sys folders read as the kernel's;
// and finished downloads in a real folder named by user-dirs.dirs, watched
// with inotify.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>

#include <unistd.h>

#include "BatteryMonitor.h"
#include "MacMonitor.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "RasterFills.h"

namespace {

// One call of the `show` service, kept so that tests can check the text, the emote and the
// duration afterwards.
struct Shown {
  NotchBanner banner;
  std::optional<BotEmote> emote;
  double seconds;
};

// Holds what the monitor's services point at, so it must outlive the monitor. The callbacks read
// the fields when they are called, not when the services are built: a test can change `enabled`,
// `reading` or `folder` after making the monitor. Work and delivery run inline, so a sample is
// complete by the time the clock's advance returns.
struct Harness {
  Harness() { testApplication(); }

  // Everything inline and on the fake clock; downloads in `folder`.
  MacMonitor::Services services() {
    return {.scheduler = &clock,
            .enabled = [this] { return enabled; },
            .read = [this] { return reading; },
            .runOffMain = [](std::function<void()> work, std::function<void()> done) { work(), done(); },
            .battery = &battery,
            .show = [this](const NotchBanner& b, std::optional<BotEmote> e, double s) { shown.push_back({b, e, s}); },
            .play = [this](const QString& name) { sounds.push_back(name); },
            .downloadsFolder = [this] { return folder; },
            .downloads = DownloadWatcher::Services::standard()};
  }

  // Counters that make each next sample read `usage`.
  void load(double usage) {
    // The counters add up as the kernel's do, and the load is the growth between two readings. For
    // 0.9, busy grows by 900 and the total by 1000, which reads as 90 percent. Without a call
    // before the next sample the counters stand still and the load reads as 0.
    ticks.busy += uint64_t(usage * 1000);
    ticks.total += 1000;
    reading.ticks = ticks;
  }
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const Shown& s : shown) out.push_back(s.banner.text);
    return out;
  }

  ManualScheduler clock;
  bool enabled = true;
  ProcessorTicks ticks{0, 0};
  MacMonitor::Reading reading{ProcessorTicks{0, 0}, false};
  BatteryMonitor battery;
  std::vector<Shown> shown;
  std::vector<QString> sounds;
  // A folder that does not exist keeps download notices out of the tests about load, heat and
  // battery.
  QString folder = QStringLiteral("/nonexistent/tovik-downloads");
};

// Charging simply follows the charger here, and the minutes left stay unknown.
std::optional<PowerState> power(bool onAC, int percent) {
  return PowerState{.onAC = onAC, .percent = percent, .charging = onAC, .minutesLeft = {}};
}

// Creates missing parent folders and replaces old content, so fixtures can be rewritten between
// samples. A short write counts as failure.
bool write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

}  // namespace

TEST(MacMonitorStress, ThreeBusySamplesStressThreeQuietOnesCalm) {
  struct Case {
    const char* what;
    std::vector<double> loads;
    std::vector<bool> stressed;
  };
  // A change needs three samples in a row on the same side. A sample in between breaks the run: in
  // the fourth case 0.7 follows a 0.3 twice, so the final two 0.3 make a run of only two and the
  // stress stays. The last case pins the edges: 0.8 already counts as busy, while 0.5 does not yet
  // count as quiet.
  const std::vector<Case> cases{
      {"three busy in a row", {0.9, 0.9, 0.9}, {false, false, true}},
      {"a middle sample resets the count", {0.9, 0.6, 0.9, 0.9}, {false, false, false, false}},
      {"calm after three quiet", {0.9, 0.9, 0.9, 0.3, 0.3, 0.3}, {false, false, true, true, true, false}},
      {"between the bounds neither sets nor clears", {0.9, 0.9, 0.9, 0.7, 0.3, 0.7, 0.3, 0.3},
       {false, false, true, true, true, true, true, true}},
      {"the bounds themselves", {0.8, 0.8, 0.8, 0.5, 0.5, 0.5}, {false, false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // A fresh logic for each case, since its run count and state carry over from sample to sample.
    MacMonitor::StressLogic logic;
    std::vector<bool> got;
    for (const double load : c.loads) got.push_back(logic.add(load));
    EXPECT_EQ(got, c.stressed) << c.what;
  }
}

TEST(MacMonitorSampling, LoadEveryFiveSecondsAndHeatStressAtOnce) {
  Harness h;
  MacMonitor monitor(h.services());
  monitor.start();  // the first sample only keeps the counters
  // Two busy samples are one short of the run that sets stress; the third follows below.
  for (int i = 0; i < 2; ++i) {
    h.load(0.9);
    h.clock.advance(5);
  }
  EXPECT_FALSE(monitor.stressed());
  h.load(0.9);
  h.clock.advance(5);
  EXPECT_TRUE(monitor.stressed());

  // Counters that did not grow, or none at all: idle samples and skips.
  h.clock.advance(5);
  h.reading.ticks.reset();
  h.clock.advance(5);
  EXPECT_TRUE(monitor.stressed());
  // The run of quiet samples goes on across the gap. The unchanged counters were the first quiet
  // sample, the missing reading neither counted nor broke the run, and this is the second. The
  // load is still measured against the last counters that were read.
  h.load(0.1);
  h.clock.advance(5);
  EXPECT_TRUE(monitor.stressed());
  h.load(0.1);
  h.clock.advance(5);
  EXPECT_FALSE(monitor.stressed());  // the third quiet sample

  // Heat needs no run of three: one hot sample sets the flag, even right after the load cleared
  // it.
  h.reading.hot = true;
  h.clock.advance(5);
  EXPECT_TRUE(monitor.stressed());  // with an idle processor
}

TEST(MacMonitorSampling, RunningHotIsToldAtMostOnceAnHour) {
  Harness h;
  h.reading.hot = true;
  MacMonitor monitor(h.services());
  monitor.start();
  // Starting takes a sample at once, so the first notice is there before the clock has moved.
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.shown[0].banner.text, "Running hot");
  EXPECT_EQ(h.shown[0].banner.icon, "thermometer.sun.fill");
  EXPECT_EQ(h.shown[0].banner.tintHex, "#FB923C");
  EXPECT_EQ(h.shown[0].emote, std::nullopt);
  EXPECT_EQ(h.shown[0].seconds, 4);
  h.clock.advance(3600);  // the sample at exactly an hour is not past it
  EXPECT_EQ(h.shown.size(), 1u);
  h.clock.advance(5);
  EXPECT_EQ(h.shown.size(), 2u);
  h.reading.hot = false;
  // Two more hours pass without heat, so the hourly limit alone would allow another notice. None
  // comes, because a notice needs a hot sample too.
  h.clock.advance(7200);
  EXPECT_EQ(h.shown.size(), 2u);
  EXPECT_FALSE(monitor.stressed());
}

TEST(MacMonitorSampling, ALowBatteryIsWarnedOnceAndAgainAfterTheCharger) {
  Harness h;
  MacMonitor monitor(h.services());
  monitor.start();
  struct Step {
    std::optional<PowerState> power;
    bool worried;
    std::vector<QString> texts;  // all notices so far
  };
  // The warning starts at 10 percent, not at 11, and is not repeated at 9 or 8 while the battery
  // keeps draining. Plugging in clears the worry and arms the warning again, which is why 7
  // percent gets its own notice. A vanished battery clears the flag without adding a notice.
  const std::vector<Step> steps{
      {power(false, 11), false, {}},
      {power(false, 10), true, {"10% · plug in soon"}},
      {power(false, 9), true, {"10% · plug in soon"}},
      {power(false, 8), true, {"10% · plug in soon"}},
      {power(true, 8), false, {"10% · plug in soon"}},
      {power(false, 7), true, {"10% · plug in soon", "7% · plug in soon"}},
      {std::nullopt, false, {"10% · plug in soon", "7% · plug in soon"}},  // no battery: never worried
  };
  for (const Step& s : steps) {
    // The new power state is set first and the next 5 s sample picks it up.
    h.battery.apply(s.power);
    h.clock.advance(5);
    EXPECT_EQ(monitor.worried(), s.worried) << s.texts.size();
    EXPECT_EQ(h.texts(), s.texts);
  }
  EXPECT_EQ(h.shown.back().banner.icon, "battery.25");
  EXPECT_EQ(h.shown.back().emote, BotEmote::surprised);
  EXPECT_EQ(h.shown.back().seconds, 6);
}

TEST(MacMonitorLifecycle, RunsOnlyWithThePreferenceAndStoppingClearsBothFlags) {
  Harness h;
  // With the preference off, start must leave nothing behind: not running and no timer pending.
  h.enabled = false;
  MacMonitor monitor(h.services());
  monitor.start();
  EXPECT_FALSE(monitor.isRunning());
  EXPECT_EQ(h.clock.pendingCount(), 0);

  h.enabled = true;
  h.reading.hot = true;
  h.battery.apply(power(false, 5));
  monitor.start();
  // Starting twice keeps a single timer, and the heat and battery notices are not doubled either;
  // the count of two at the end depends on that.
  monitor.start();
  EXPECT_EQ(h.clock.pendingCount(), 1);
  EXPECT_TRUE(monitor.stressed() && monitor.worried());
  monitor.stop();
  EXPECT_FALSE(monitor.stressed() || monitor.worried());
  EXPECT_EQ(monitor.downloads(), nullptr);
  // Heat and low battery both still hold, so a sample taken after stop would set the flags again
  // within this minute.
  h.clock.advance(60);
  EXPECT_FALSE(monitor.stressed());
  EXPECT_EQ(h.shown.size(), 2u);  // heat and battery, once each
}

TEST(MacMonitorLifecycle, AReadingThatArrivesAfterStopChangesNothing) {
  Harness h;
  std::vector<std::function<void()>> deliveries;
  MacMonitor::Services s = h.services();
  // The work runs at once but its delivery is held back, as when a worker thread finishes while
  // the monitor is being stopped.
  s.runOffMain = [&](std::function<void()> work, std::function<void()> done) {
    work();
    deliveries.push_back(std::move(done));
  };
  h.reading.hot = true;
  MacMonitor monitor(std::move(s));
  monitor.start();
  monitor.stop();
  // The held reading says hot, so a delivery that was not ignored would set stress and show a
  // notice.
  for (auto& deliver : deliveries) deliver();
  EXPECT_FALSE(monitor.stressed());
  EXPECT_TRUE(h.shown.empty());
}

// The kernel's files as a fixture: /proc/stat and two thermal zones.
class MachineFilesTest : public ::testing::Test {
 protected:
  // The two environment variables point the reader at the temporary tree, so they must be set
  // before the first reading. Zone 0 is a cool one: the kernel gives temperatures in thousandths
  // of a degree, so it stands at 45 °C with its critical trip at 105 °C.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    qputenv("TOVIK_PROC_DIR", root.filePath("proc").toUtf8());
    qputenv("TOVIK_SYS_DIR", root.filePath("sys").toUtf8());
    ASSERT_TRUE(write(zone(0, "temp"), "45000\n"));
    ASSERT_TRUE(write(zone(0, "trip_point_0_type"), "critical\n"));
    ASSERT_TRUE(write(zone(0, "trip_point_0_temp"), "105000\n"));
  }
  // The variables belong to the whole process; left set, they would point later tests at a folder
  // that is gone.
  void TearDown() override {
    qunsetenv("TOVIK_PROC_DIR");
    qunsetenv("TOVIK_SYS_DIR");
  }
  QString zone(int n, const char* file) const {
    return root.filePath(QStringLiteral("sys/class/thermal/thermal_zone%1/%2").arg(n).arg(file));
  }
  // A /proc/stat whose busy and idle counters grew by `busy` and `idle`.
  void stat(uint64_t busy, uint64_t idle) {
    // The fields add up over calls because the kernel's counters never restart between samples.
    // Busy time goes into the first field (user) and idle time into the fourth. The `cpu0` and
    // `intr` lines are there to be passed over.
    user += busy;
    idleTicks += idle;
    ASSERT_TRUE(write(root.filePath("proc/stat"),
                      QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n")
                          .arg(user)
                          .arg(idleTicks)
                          .toUtf8()));
  }

  QTemporaryDir root;
  uint64_t user = 1000, idleTicks = 5000;
};

TEST_F(MachineFilesTest, BusyCountersStressAndAZoneAboveItsPassiveTripIsHot) {
  Harness h;
  MacMonitor::Services s = h.services();
  s.read = MacMonitor::readMachine;
  MacMonitor monitor(std::move(s));
  // The file must exist before start, whose first sample is the base for the loads that follow.
  stat(0, 0);
  monitor.start();
  for (int i = 0; i < 3; ++i) {
    // Grows the counters by 900 busy out of 1000, a load of 0.9, for three samples in a row.
    stat(900, 100);
    h.clock.advance(5);
  }
  EXPECT_TRUE(monitor.stressed());
  EXPECT_TRUE(h.shown.empty());

  // A second zone at 96 °C with a passive trip at 95 °C is enough; zone 0 stays cool.
  ASSERT_TRUE(write(zone(1, "temp"), "96000\n"));
  ASSERT_TRUE(write(zone(1, "trip_point_0_type"), "passive\n"));
  ASSERT_TRUE(write(zone(1, "trip_point_0_temp"), "95000\n"));
  for (int i = 0; i < 3; ++i) {
    stat(0, 1000);
    // Samples still come every 5 s within each half hour. The first one after the zone appears, 20
    // s in, tells the heat. The next notice comes just past an hour later, and the clock stops at
    // 5415 s, before a third could be due.
    h.clock.advance(1800);
  }
  EXPECT_TRUE(monitor.stressed());  // hot, though the load calmed
  EXPECT_EQ(h.texts(), (std::vector<QString>{"Running hot", "Running hot"}));  // at 0 and past the hour
}

TEST_F(MachineFilesTest, BrokenKernelFilesNeitherStressNorHeat) {
  struct Case {
    const char* what;
    const char* file;
    QByteArray text;
  };
  // Each case breaks one file of a zone that would otherwise be hot, with 96 °C over a trip at 90
  // °C, so the broken file alone decides the result.
  const std::vector<Case> zones{
      {"a temperature that is no number", "temp", "warm\n"},
      {"a trip at 0 is a disabled one", "trip_point_0_temp", "0\n"},
      {"a trip that is no number", "trip_point_0_temp", "n/a\n"},
      {"an active (fan) trip is not heat", "trip_point_0_type", "active\n"},
  };
  for (const Case& c : zones) {
    // Start from an empty zone, or the file broken by the case before would still be there.
    QDir(root.filePath("sys/class/thermal/thermal_zone1")).removeRecursively();
    ASSERT_TRUE(write(zone(1, "temp"), "96000\n"));
    ASSERT_TRUE(write(zone(1, "trip_point_0_type"), "hot\n"));
    ASSERT_TRUE(write(zone(1, "trip_point_0_temp"), "90000\n"));
    ASSERT_TRUE(write(zone(1, c.file), c.text));
    EXPECT_FALSE(MacMonitor::readMachine().hot) << c.what;
  }
  QFile::remove(zone(1, "temp"));
  EXPECT_FALSE(MacMonitor::readMachine().hot) << "no temperature";
  QDir(root.filePath("sys")).removeRecursively();
  EXPECT_FALSE(MacMonitor::readMachine().hot) << "no zones";

  // A field that is no number, too few fields, no cpu line and an empty file must all give no
  // ticks, not a zero reading that would count as a quiet sample.
  for (const QByteArray& stat : {QByteArray("cpu  1 2 x 4\n"), QByteArray("cpu 1 2\n"), QByteArray("intr 5\n"),
                                QByteArray("")}) {
    ASSERT_TRUE(write(root.filePath("proc/stat"), stat));
    EXPECT_EQ(MacMonitor::readMachine().ticks, std::nullopt) << stat.toStdString();
  }
  QFile::remove(root.filePath("proc/stat"));
  Harness h;
  MacMonitor::Services s = h.services();
  s.read = MacMonitor::readMachine;
  MacMonitor monitor(std::move(s));
  monitor.start();
  h.clock.advance(60);
  EXPECT_FALSE(monitor.stressed());
  EXPECT_TRUE(h.shown.empty());
}

TEST(ProcessorTicksParse, SumsTheCpuLineAndComparesTwoReadings) {
  const auto ticks = ProcessorTicks::parse("cpu  10 20 30 400 50 6 7 8 9 10\ncpu0 1 1 1 1\n");
  ASSERT_TRUE(ticks);
  // Waiting for the disk (50) counts as idle. The last two fields, guest time, are left out
  // because the kernel already includes them in user and nice. That makes 81 busy of 531 in total.
  EXPECT_EQ(ticks->busy, 10u + 20 + 30 + 6 + 7 + 8);
  EXPECT_EQ(ticks->total, ticks->busy + 400 + 50);
  EXPECT_EQ(ProcessorTicks::parse("cpu 1 2 3 4\n"), (ProcessorTicks{6, 10}));  // an old kernel's four fields
  // Busy grew by 90 while the total grew by 100, hence 0.9.
  EXPECT_DOUBLE_EQ(ProcessorTicks::usage({100, 1000}, {190, 1100}), 0.9);
  EXPECT_EQ(ProcessorTicks::usage({100, 1000}, {100, 1000}), 0);
  // The counters are unsigned, so a busy count falling from 500 to 100 would wrap to a huge number
  // if it were simply subtracted.
  EXPECT_EQ(ProcessorTicks::usage({500, 1000}, {100, 2000}), 0);  // counters that went back
}

// Downloads in a real folder: the one a temporary user-dirs.dirs names,
// watched with inotify; the files made as browsers make them.
class RealDownloadsTest : public ::testing::Test {
 protected:
  // Qt finds the download folder through `user-dirs.dirs` in XDG_CONFIG_HOME, so the variable has
  // to be set before the monitor asks for it. The space in the folder's name checks that the
  // quoted path is read whole.
  void SetUp() override {
    testApplication();
    ASSERT_TRUE(home.isValid());
    downloads = home.filePath("Incoming files");
    ASSERT_TRUE(QDir().mkpath(downloads));
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    ASSERT_TRUE(write(home.filePath("config/user-dirs.dirs"),
                      ("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").toUtf8()));
  }
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

  // The monitor as the app makes it, on the desktop's download folder.
  std::unique_ptr<MacMonitor> start() {
    MacMonitor::Services s = h.services();
    s.downloadsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
    auto monitor = std::make_unique<MacMonitor>(std::move(s));
    monitor->start();
    return monitor;
  }
  // Watching, with no listing under way: files made now, while the event
  // loop does not run, are all seen by the next listing.
  bool settled(const MacMonitor& m) {
    return waitUntil([&] { return m.downloads() && m.downloads()->isWatching() && !m.downloads()->isListing(); });
  }
  bool known(const MacMonitor& m, const QString& name) {
    // Waits until a listing has recorded the name, so that the next change to the folder lands in
    // a later listing.
    return waitUntil([&] { return m.downloads() && m.downloads()->known().contains(name); });
  }
  bool rename(const char* from, const char* to) {
    // The plain C rename replaces an existing target in one step, which the Firefox case needs;
    // QFile::rename refuses when the target exists.
    return std::rename((downloads + "/" + from).toLocal8Bit().constData(), (downloads + "/" + to).toLocal8Bit().constData()) == 0;
  }
  bool make(const char* name, const QByteArray& text = "data") { return write(downloads + "/" + name, text); }
  std::vector<QString> toldUpTo(const QString& last) {
    // Notices arrive through the event loop, so wait for the last expected one and then hand back
    // the whole list: an extra notice before it shows up in the caller's comparison.
    EXPECT_TRUE(waitUntil([&] { return !h.sounds.empty() && h.texts().back() == last; }));
    return h.texts();
  }

  QTemporaryDir home;
  QString downloads;
  Harness h;
};

TEST_F(RealDownloadsTest, ABrowserDownloadIsToldOnceWhenItEnds) {
  auto monitor = start();
  ASSERT_TRUE(settled(*monitor));
  EXPECT_EQ(monitor->downloads()->folder(), downloads);

  ASSERT_TRUE(make("report.pdf.crdownload"));
  // The part file must be seen by a listing before it is renamed. Without the wait both steps
  // could fall into one listing, and the monitor would never see the download under way.
  ASSERT_TRUE(known(*monitor, "report.pdf.crdownload") && settled(*monitor));
  ASSERT_TRUE(rename("report.pdf.crdownload", "report.pdf"));
  // Firefox: the final name empty beside its part, the part renamed over it.
  ASSERT_TRUE(make("photo.jpg", ""));
  ASSERT_TRUE(make("photo.jpg.part"));
  ASSERT_TRUE(known(*monitor, "photo.jpg.part") && settled(*monitor));
  // The empty placeholder is not recorded, so the finished file of that name still counts as new
  // when the part replaces it.
  EXPECT_FALSE(monitor->downloads()->known().contains("photo.jpg"));
  ASSERT_TRUE(rename("photo.jpg.part", "photo.jpg"));

  EXPECT_EQ(toldUpTo("photo.jpg"), (std::vector<QString>{"report.pdf", "photo.jpg"}));
  EXPECT_EQ(h.shown.back().banner.icon, "arrow.down.circle.fill");
  EXPECT_EQ(h.shown.back().emote, BotEmote::happy);
  EXPECT_EQ(h.sounds, (std::vector<QString>{"new-finish", "new-finish"}));
}

TEST_F(RealDownloadsTest, BatchesHiddenFilesAndDeletionsAreNotTold) {
  auto monitor = start();
  ASSERT_TRUE(settled(*monitor));
  // The event loop does not run between these three, so one listing finds them together and treats
  // them as a batch, not as downloads to tell.
  ASSERT_TRUE(make("one.txt") && make("two.txt") && make("three.txt"));
  ASSERT_TRUE(known(*monitor, "three.txt"));
  ASSERT_TRUE(make(".hidden"));
  ASSERT_TRUE(QFile::remove(downloads + "/one.txt") && QFile::remove(downloads + "/two.txt"));
  ASSERT_TRUE(known(*monitor, ".hidden"));
  // A single new file is told. Its notice being the only one shows that the batch, the hidden file
  // and the deletions before it made none.
  ASSERT_TRUE(make("last.txt"));
  EXPECT_EQ(toldUpTo("last.txt"), std::vector<QString>{"last.txt"});

  monitor->stop();
  ASSERT_TRUE(make("after-stop.txt"));
  drainEvents();
  EXPECT_EQ(h.texts(), std::vector<QString>{"last.txt"});
}

TEST_F(RealDownloadsTest, AMissingOrUnreadableFolderTellsNothing) {
  // The configuration now names a folder that was never created, so there is nothing to watch.
  ASSERT_TRUE(write(home.filePath("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/no such folder\"\n"));
  auto monitor = start();
  drainEvents();
  // Events are drained before and after the wait: first to let queued work start, then to deliver
  // what the pool's jobs found. Checking earlier could pass just because no result had arrived.
  RasterFills::jobPool().waitForDone(10000);
  drainEvents();
  EXPECT_FALSE(monitor->downloads()->isWatching());
  EXPECT_FALSE(monitor->downloads()->isListing());

  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder: the unreadable one is checked as another user only";
  monitor->stop();
  ASSERT_TRUE(write(home.filePath("config/user-dirs.dirs"), ("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").toUtf8()));
  // With write permission only, the folder exists but can be neither listed nor watched.
  ASSERT_TRUE(QFile::setPermissions(downloads, QFileDevice::WriteOwner));
  monitor->start();
  RasterFills::jobPool().waitForDone(10000);
  drainEvents();
  EXPECT_FALSE(monitor->downloads()->isWatching());
  EXPECT_TRUE(h.shown.empty());
  // Give the permissions back so that the temporary folder can be cleaned up.
  QFile::setPermissions(downloads, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
