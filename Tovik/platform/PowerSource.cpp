/*
 * Reads the battery from UPower if it answers, else from a folder on a timer, and emits a signal
 * with each reading it reports. Starting sends two property requests; once both have answered, the
 * stored properties become the first reading, and later change signals update them. An error in
 * either answer, or no system bus, switches to the folder for good. The flag set after the second
 * answer decides whether change signals count.
 */
#include "PowerSource.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.UPower");
const QString daemonPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString daemonInterface = QStringLiteral("org.freedesktop.UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int folderPollMs = 5000;

QString powerSupplyFolder() {
  const QString moved = qEnvironmentVariable("TOVIK_POWER_SUPPLY_DIR");
  return moved.isEmpty() ? QStringLiteral("/sys/class/power_supply") : moved;
}

QDBusPendingCall getAll(const QString& path, const QString& interface) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("GetAll"));
  call << interface;
  // No answer within 10 seconds counts as an error, which leads to the folder.
  return QDBusConnection::systemBus().asyncCall(call, 10000);
}

}  // namespace

PowerSource::PowerSource(QObject* parent) : QObject(parent) {
  // Only the interval is set here; the timer runs once the folder is in use.
  poll_.setInterval(folderPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { readFolder(false); });
}

void PowerSource::start() {
  // A second call would subscribe and ask again.
  if (started_) return;
  started_ = true;
  if (!QDBusConnection::systemBus().isConnected()) {
    useFolder();
    return;
  }
  askUPower();
}

// Both answers must be in before the first reading; any error means no
// UPower here.
void PowerSource::askUPower() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // Subscribing comes before asking, so that changes are already on their way to this object when
  // the answers arrive.
  bus.connect(service, displayPath, properties, QStringLiteral("PropertiesChanged"), this,
              SLOT(displayPropertiesChanged(QString, QVariantMap, QStringList)));
  bus.connect(service, daemonPath, properties, QStringLiteral("PropertiesChanged"), this,
              SLOT(daemonPropertiesChanged(QString, QVariantMap, QStringList)));
  // Set before the requests go out, since each answer counts it down and 0 means that no answer is
  // wanted any more.
  answersAwaited_ = 2;
  auto answer = [this](QDBusPendingCallWatcher* watcher, bool display) {
    watcher->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *watcher;
    if (answersAwaited_ <= 0) return;  // already fell back
    if (reply.isError()) {
      // The other answer, still to come, then returns early and cannot start the folder a second
      // time.
      answersAwaited_ = 0;
      useFolder();
      return;
    }
    if (display) display_ = reply.value();
    else onBattery_ = reply.value().value("OnBattery").toBool();
    // The answers may come in either order; the second one publishes, when the device's properties
    // and the battery flag are both known.
    if (--answersAwaited_ == 0) {
      upower_ = true;
      publishUPower();
    }
  };
  auto* display = new QDBusPendingCallWatcher(getAll(displayPath, deviceInterface), this);
  connect(display, &QDBusPendingCallWatcher::finished, this, [answer](auto* w) { answer(w, true); });
  auto* daemon = new QDBusPendingCallWatcher(getAll(daemonPath, daemonInterface), this);
  connect(daemon, &QDBusPendingCallWatcher::finished, this, [answer](auto* w) { answer(w, false); });
}

void PowerSource::displayPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
  if (!upower_ || interface != deviceInterface) return;
  // The signal carries only the properties that changed, so they are merged into the stored ones:
  // a new percentage alone keeps the known type and state.
  for (auto it = changed.begin(); it != changed.end(); ++it) display_.insert(it.key(), it.value());
  publishUPower();
}

void PowerSource::daemonPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
  // A change to some other property of the daemon says nothing about the battery and causes no
  // reading.
  if (!upower_ || interface != daemonInterface || !changed.contains("OnBattery")) return;
  onBattery_ = changed.value("OnBattery").toBool();
  publishUPower();
}

void PowerSource::publishUPower() {
  reading_ = PowerReadings::fromUPower(display_, onBattery_);
  emit changed();
}

void PowerSource::useFolder() {
  QDBusConnection::systemBus().disconnect(service, displayPath, properties, QStringLiteral("PropertiesChanged"), this,
                                          SLOT(displayPropertiesChanged(QString, QVariantMap, QStringList)));
  QDBusConnection::systemBus().disconnect(service, daemonPath, properties, QStringLiteral("PropertiesChanged"), this,
                                          SLOT(daemonPropertiesChanged(QString, QVariantMap, QStringList)));
  // Reported even when there is no battery: the reading is then none, as it was before, and a
  // comparison would keep the first signal back.
  readFolder(true);
  poll_.start();
}

void PowerSource::readFolder(bool always) {
  const auto next = PowerReadings::fromPowerSupplyFolder(powerSupplyFolder());
  if (!always && next == reading_) return;
  reading_ = next;
  emit changed();
}
