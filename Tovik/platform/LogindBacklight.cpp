/*
 * Reads the panel's brightness straight from sysfs and sets it through logind on the system bus.
 * Device and range are looked up again on each read and write, so nothing about the hardware is
 * cached. The one thing remembered is whether logind was on the bus at the last refresh(), and
 * available() needs both that and a readable level.
 */
#include "LogindBacklight.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <cmath>

#include "BusDaemon.h"

namespace {

QString firstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readLine(64)).trimmed();
}

std::optional<long long> number(const QString& path) {
  bool ok = false;
  // An unreadable file arrives here as an empty string, which fails to parse, so a missing file
  // and a malformed one both give none.
  const long long value = firstLine(path).toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

LogindBacklight::LogindBacklight(QDBusConnection systemBus) : bus_(std::move(systemBus)) { refresh(); }

QString LogindBacklight::root() {
  const QString moved = qEnvironmentVariable("TOVIK_BACKLIGHT_DIR");
  return moved.isEmpty() ? QStringLiteral("/sys/class/backlight") : moved;
}

std::optional<LogindBacklight::Device> LogindBacklight::find(const QString& root) {
  static const QString order[] = {QStringLiteral("firmware"), QStringLiteral("platform"), QStringLiteral("raw")};
  const QDir dir(root);
  const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // Type is the outer loop, so a "firmware" device wins even when a "raw" one sorts before it by
  // name. Within one type the first name in sorted order is taken.
  for (const QString& type : order)
    for (const QString& name : names)
      if (firstLine(dir.filePath(name) + QStringLiteral("/type")) == type) return Device{name, dir.filePath(name)};
  return std::nullopt;
}

std::optional<LogindBacklight::Steps> LogindBacklight::read(const QString& folder) {
  const auto brightness = number(folder + QStringLiteral("/brightness"));
  const auto maximum = number(folder + QStringLiteral("/max_brightness"));
  // A maximum of zero must not get through: level() divides by it.
  if (!brightness || !maximum || *maximum <= 0 || *brightness < 0) return std::nullopt;
  return Steps{std::min(*brightness, *maximum), *maximum};
}

bool LogindBacklight::available() const { return logindRunning_ && level().has_value(); }

std::optional<double> LogindBacklight::level() const {
  const auto device = find(root());
  if (!device) return std::nullopt;
  const auto steps = read(device->folder);
  if (!steps) return std::nullopt;
  return static_cast<double>(steps->brightness) / static_cast<double>(steps->maximum);
}

void LogindBacklight::write(double level, std::function<void(bool)> done) {
  const auto device = find(root());
  const auto steps = device ? read(device->folder) : std::nullopt;
  if (!steps || !bus_.isConnected()) {
    if (done) done(false);
    return;
  }
  // Clamping first keeps the step within 0 to maximum. With a maximum of 937, level 0.5 gives
  // 468.5, which rounds to 469.
  const auto value = static_cast<uint32_t>(std::lround(std::clamp(level, 0.0, 1.0) * static_cast<double>(steps->maximum)));
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(sessionPath),
                                                     QString::fromLatin1(sessionInterface),
                                                     QStringLiteral("SetBrightness"));
  call << QStringLiteral("backlight") << device->name << value;
  // The watcher is this object's child, so destroying the object before logind answers means
  // `done` is not called.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (done) done(!w->isError());
  });
}

void LogindBacklight::refresh() {
  if (!bus_.isConnected()) {
    logindRunning_ = false;
    return;
  }
  BusDaemon::ask(bus_, this, QStringLiteral("NameHasOwner"), {QString::fromLatin1(service)},
                 [this](const QDBusMessage& reply) {
                   // An error reply counts as logind not running. Until a reply is handled the
                   // previous value stands, which is false after construction.
                   logindRunning_ = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
                 });
}
