#pragma once
// The mascot's reactions to the computer: processor load sampled every 5
// seconds (stressed after three busy samples in a row), heat (a "Running
// hot" notice at most once an hour), a low battery (warned once per
// discharge) and each finished download (a notice and a sound). Runs only
// while its preference is on. Main thread only; the counters are read off
// it.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "BotEmote.h"
#include "DownloadWatcher.h"
#include "NotchBanner.h"
#include "ProcessorTicks.h"
#include "Published.h"
#include "Scheduler.h"

class BatteryMonitor;

class MacMonitor {
 public:
  // Three busy samples in a row make it stressed, three quiet ones calm.
  struct StressLogic {
    static constexpr double busyFrom = 0.8, quietBelow = 0.5;
    static constexpr int samplesInARow = 3;
    bool stressed = false;
    int high = 0;
    int low = 0;
    // Feeds one load sample, 0 to 1; the state after it.
    bool add(double usage);
  };

  // One look at the machine.
  struct Reading {
    std::optional<ProcessorTicks> ticks;
    bool hot = false;
  };

  struct Services {
    Scheduler* scheduler = nullptr;
    // The preference; read at start.
    std::function<bool()> enabled;
    // Blocking; runs off the main thread.
    std::function<Reading()> read;
    // Runs `work` off the main thread, then `done` on it.
    std::function<void(std::function<void()> work, std::function<void()> done)> runOffMain;
    BatteryMonitor* battery = nullptr;
    std::function<void(const NotchBanner&, std::optional<BotEmote>, double seconds)> show;
    std::function<void(const QString&)> play;
    // Where downloads land; asked at each start.
    std::function<QString()> downloadsFolder;
    DownloadWatcher::Services downloads;
  };

  static constexpr double sampleInterval = 5;
  static constexpr double hotNoticeSpacing = 3600;
  static constexpr int lowBatteryPercent = 10;

  explicit MacMonitor(Services services);
  MacMonitor(const MacMonitor&) = delete;
  MacMonitor& operator=(const MacMonitor&) = delete;
  // The instance on the app's store, made on first use.
  static MacMonitor& shared();

  // Samples now and every 5 seconds and watches the downloads folder; only
  // while the preference is on, once.
  void start();
  // Ends both and clears the flags; the counters and notices are kept.
  void stop();
  bool isRunning() const { return ticker_.isSet(); }
  const DownloadWatcher* downloads() const { return downloads_.get(); }

  // Under sustained load or running hot.
  Published<bool> stressed{false};
  // The battery is low and not charging.
  Published<bool> worried{false};

  // The processor counters and the thermal zones now.
  static Reading readMachine();

 private:
  void sample();
  void apply(const Reading& reading);
  void noticeHeat(bool hot);
  void checkBattery();
  void downloadFinished(const QString& name);
  void show(const QString& icon, const QString& text, const QString& tint, std::optional<BotEmote> emote,
            double seconds);

  Services services_;
  ScheduledWork ticker_;
  std::unique_ptr<DownloadWatcher> downloads_;
  std::optional<ProcessorTicks> lastTicks_;
  StressLogic stress_;
  std::optional<double> lastHotNotice_;  // the scheduler's clock
  bool lowBatteryNoticed_ = false;
  bool sampling_ = false;
  // Renewed by stop(): a reading under way then changes nothing.
  uint64_t generation_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
