/*
 * Goes through the thermal zones under a sysfs folder and stops at the first whose temperature has
 * reached one of its hot trip points. Nothing is kept between calls, so each call reads the files
 * afresh.
 */
#include "ThermalZones.h"

#include <QDir>
#include <QFile>
#include <array>
#include <optional>

namespace ThermalZones {

namespace {

constexpr std::array<const char*, 3> hotTrips{"passive", "hot", "critical"};

std::optional<long long> number(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  // The flag tells a real 0 from text that is empty or not a whole number, for which toLongLong
  // also returns 0.
  const long long value = file.readAll().trimmed().toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

QByteArray text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

bool isHotTrip(const QByteArray& type) {
  for (const char* hot : hotTrips)
    if (type == hot) return true;
  return false;
}

bool zoneAtTrip(const QDir& zone) {
  const auto temperature = number(zone.filePath(QStringLiteral("temp")));
  if (!temperature) return false;
  const QStringList types = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
  for (const QString& typeFile : types) {
    if (!isHotTrip(text(zone.filePath(typeFile)))) continue;
    QString tempFile = typeFile;
    // The name ends in "type", so trip_point_0_type becomes trip_point_0_temp, the file with that
    // same trip's temperature.
    tempFile.replace(tempFile.size() - 4, 4, QStringLiteral("temp"));
    const auto trip = number(zone.filePath(tempFile));
    // Both values are in the kernel's millidegrees, so 95000 against a trip of 95000 already
    // counts.
    if (trip && *trip > 0 && *temperature >= *trip) return true;
  }
  return false;
}

}  // namespace

QString sysFolder() {
  const QString moved = qEnvironmentVariable("TOVIK_SYS_DIR");
  return moved.isEmpty() ? QStringLiteral("/sys") : moved;
}

bool runningHot(const QString& folder) {
  const QDir thermal(folder + QStringLiteral("/class/thermal"));
  for (const QString& name : thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (zoneAtTrip(QDir(thermal.filePath(name)))) return true;
  }
  return false;
}

}  // namespace ThermalZones
