/*
 * Turns UPower's properties or the kernel's power-supply files into one battery reading. Both
 * routes share the rounding of the level; small file readers return none for whatever is absent or
 * malformed, and that none travels up until a caller skips the supply or gives up the reading.
 * Only UPower's route fills in the minutes left.
 */
#include "PowerState.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace {

// UPower's device kinds and states that matter here.
constexpr uint upowerBattery = 2;
constexpr uint upowerCharging = 1;

// None means the file could not be opened; an empty file gives an empty text. Trimming drops the
// line break, so that callers can compare with plain words.
std::optional<QString> readText(const QDir& dir, const QString& name) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // sysfs attributes are one short line; more is not an attribute.
  return QString::fromUtf8(file.read(4096)).trimmed();
}

std::optional<double> readNumber(const QDir& dir, const QString& name) {
  const auto text = readText(dir, name);
  if (!text) return std::nullopt;
  bool ok = false;
  const double value = text->toDouble(&ok);
  // The conversion also accepts "inf" and "nan", which are no use as a level.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Level in percent from "<kind>_now" over "<kind>_full".
std::optional<double> ratio(const QDir& dir, const QString& kind) {
  const auto now = readNumber(dir, kind + "_now");
  const auto full = readNumber(dir, kind + "_full");
  // A full value of 0 would divide by zero. With 30000000 now and 40000000 full the level is 75.
  if (!now || !full || *full <= 0) return std::nullopt;
  return *now / *full * 100;
}

std::optional<double> level(const QDir& dir) {
  // The kernel's own percentage comes first; the ratios serve supplies without that file.
  if (QFile::exists(dir.filePath("capacity"))) return readNumber(dir, "capacity");
  if (auto energy = ratio(dir, "energy")) return energy;
  return ratio(dir, "charge");
}

bool mainsOnline(const QDir& root, const QStringList& supplies) {
  for (const QString& name : supplies) {
    const QDir dir(root.filePath(name));
    // An attribute that cannot be read is none, which equals no text, so such a supply is passed
    // over.
    if (readText(dir, "type") == QStringLiteral("Mains") && readText(dir, "online") == QStringLiteral("1")) return true;
  }
  return false;
}

std::optional<int> wholeMinutes(qlonglong seconds) {
  // Rounds down: 150 seconds give 2 minutes, while 0 to 59 seconds give none. The cap keeps a huge
  // estimate within an int.
  const qlonglong minutes = seconds / 60;
  if (minutes < 1) return std::nullopt;
  return static_cast<int>(std::min<qlonglong>(minutes, std::numeric_limits<int>::max()));
}

}  // namespace

int PowerReadings::percent(double level) {
  // A NaN would pass through the clamp, and converting it to int is undefined.
  if (!std::isfinite(level)) return 0;
  return static_cast<int>(std::round(std::clamp(level, 0.0, 100.0)));
}

std::optional<PowerState> PowerReadings::fromUPower(const QVariantMap& device, bool onBattery) {
  // A missing property reads as 0 or false, so an empty map gives none.
  if (device.value("Type").toUInt() != upowerBattery || !device.value("IsPresent").toBool()) return std::nullopt;
  PowerState state;
  state.onAC = !onBattery;
  state.percent = percent(device.value("Percentage").toDouble());
  state.charging = device.value("State").toUInt() == upowerCharging;
  // The state picks the estimate, so charging has to be set first.
  state.minutesLeft = wholeMinutes(device.value(state.charging ? "TimeToFull" : "TimeToEmpty").toLongLong());
  return state;
}

std::optional<PowerState> PowerReadings::fromPowerSupplyFolder(const QString& folder) {
  const QDir root(folder);
  // Sorted by name, so the same battery comes first at each reading: BAT0 before BAT1.
  const QStringList supplies = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QString& name : supplies) {
    const QDir dir(root.filePath(name));
    // A mouse or headset reports its battery with the scope "Device".
    if (readText(dir, "type") != QStringLiteral("Battery") || readText(dir, "scope") == QStringLiteral("Device"))
      continue;
    const auto value = level(dir);
    if (!value) return std::nullopt;
    PowerState state;
    state.percent = percent(*value);
    state.charging = readText(dir, "status") == QStringLiteral("Charging");
    state.onAC = mainsOnline(root, supplies);
    return state;
  }
  return std::nullopt;
}
