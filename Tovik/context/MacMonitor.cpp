/*
 * Samples processor load, heat and battery on a timer and announces finished downloads while
 * running. sample() takes the reading off the main thread, and apply() turns it into the
 * `stressed` and `worried` flags and into notices. Notices are held back by time or by a flag, so
 * a lasting condition does not raise one at each sample. stop() clears the flags and outdates a
 * reading under way.
 */
#include "MacMonitor.h"

#include "BatteryMonitor.h"
#include "ThermalZones.h"

namespace {

struct Notice {
  const char* icon;
  const char* tint;
  double seconds;
};
constexpr Notice hotNotice{"thermometer.sun.fill", "#FB923C", 4};
constexpr Notice lowBatteryNotice{"battery.25", "#F4505E", 6};
constexpr Notice downloadNotice{"arrow.down.circle.fill", "#34D399", 4};
const QString hotText = QStringLiteral("Running hot");
// arg() replaces "%1" and leaves the second percent sign, so 15 gives "15% · plug in soon".
const QString lowBatteryText = QStringLiteral("%1% · plug in soon");
const QString downloadSound = QStringLiteral("new-finish");

}  // namespace

// The flag flips after samplesInARow samples on the other side. A value between the two limits
// clears both counts but keeps the flag, so busy, middling, busy counts as one in a row.
bool MacMonitor::StressLogic::add(double usage) {
  if (usage >= busyFrom) {
    ++high;
    low = 0;
    if (!stressed && high >= samplesInARow) stressed = true;
  } else if (usage < quietBelow) {
    ++low;
    high = 0;
    if (stressed && low >= samplesInARow) stressed = false;
  } else {
    high = low = 0;
  }
  return stressed;
}

MacMonitor::Reading MacMonitor::readMachine() { return {ProcessorTicks::read(), ThermalZones::runningHot()}; }

MacMonitor::MacMonitor(Services services) : services_(std::move(services)) {}

void MacMonitor::start() {
  if (isRunning() || !services_.enabled || !services_.enabled()) return;
  ticker_ = services_.scheduler->every(sampleInterval, [this] { sample(); });
  sample();
  downloads_ = std::make_unique<DownloadWatcher>(services_.downloadsFolder(), services_.downloads);
  downloads_->onNewFile = [this](const QString& name) { downloadFinished(name); };
  downloads_->start();
}

void MacMonitor::stop() {
  ticker_.cancel();
  ticker_ = {};
  // The completion of an outdated reading returns before it resets `sampling_`, so that is done
  // here; otherwise a later start() could not sample.
  ++generation_;
  sampling_ = false;
  if (downloads_) downloads_->stop();
  downloads_.reset();
  stressed.set(false);
  worried.set(false);
}

void MacMonitor::sample() {
  // A reading still under way (a slow sensor) is not joined by another.
  if (sampling_) return;
  sampling_ = true;
  const uint64_t token = generation_;
  auto reading = std::make_shared<Reading>();
  services_.runOffMain([reading, read = services_.read] { *reading = read(); },
                       [this, alive = std::weak_ptr<int>(alive_), token, reading] {
                         if (alive.expired() || token != generation_) return;
                         sampling_ = false;
                         apply(*reading);
                       });
}

void MacMonitor::apply(const Reading& reading) {
  if (reading.ticks) {
    // Usage is the difference between two tick readings, so the first one is just stored. A
    // reading without ticks leaves the last one in place, and the next usage spans the longer
    // time.
    if (lastTicks_) stress_.add(ProcessorTicks::usage(*lastTicks_, *reading.ticks));
    lastTicks_ = reading.ticks;
  }
  noticeHeat(reading.hot);
  stressed.set(reading.hot || stress_.stressed);
  checkBattery();
}

void MacMonitor::noticeHeat(bool hot) {
  if (!hot) return;
  const double now = services_.scheduler->now();
  // A hot reading within the spacing shows nothing and does not move the time of the last notice,
  // so lasting heat is told again once the spacing has passed.
  if (lastHotNotice_ && now - *lastHotNotice_ <= hotNoticeSpacing) return;
  lastHotNotice_ = now;
  show(QString::fromLatin1(hotNotice.icon), hotText, QString::fromLatin1(hotNotice.tint), std::nullopt,
       hotNotice.seconds);
}

void MacMonitor::checkBattery() {
  BatteryMonitor& battery = *services_.battery;
  battery.refresh();
  const std::optional<int> percent = battery.percent();
  const bool onAC = battery.onAC();
  // An unknown charge counts as not low, which also keeps `worried` off on a machine without a
  // battery reading.
  const bool low = percent && *percent <= lowBatteryPercent && !onAC;
  if (low && !lowBatteryNoticed_) {
    lowBatteryNoticed_ = true;
    show(QString::fromLatin1(lowBatteryNotice.icon), lowBatteryText.arg(*percent),
         QString::fromLatin1(lowBatteryNotice.tint), BotEmote::surprised, lowBatteryNotice.seconds);
  }
  // The warning comes again after the charger has been connected.
  if (onAC) lowBatteryNoticed_ = false;
  worried.set(low);
}

void MacMonitor::downloadFinished(const QString& name) {
  show(QString::fromLatin1(downloadNotice.icon), name, QString::fromLatin1(downloadNotice.tint), BotEmote::happy,
       downloadNotice.seconds);
  services_.play(downloadSound);
}

void MacMonitor::show(const QString& icon, const QString& text, const QString& tint, std::optional<BotEmote> emote,
                      double seconds) {
  services_.show({QUuid::createUuid(), icon, text, tint}, emote, seconds);
}
