#pragma once
// The computer's power source, kept current without ever blocking: UPower's
// display device on the system bus, followed through its property changes;
// where UPower does not answer, the kernel's power-supply folder
// (TOVIK_POWER_SUPPLY_DIR, else /sys/class/power_supply) read every 5
// seconds. Main thread only.

#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <optional>

#include "PowerState.h"

class PowerSource : public QObject {
  Q_OBJECT
 public:
  explicit PowerSource(QObject* parent = nullptr);

  // Asks UPower, falling back to the folder; the first reading is reported
  // through `changed` like every later one.
  void start();
  // The last reading; none before the first, or without a battery.
  std::optional<PowerState> reading() const { return reading_; }
  // Which source answers; for the log and tests.
  bool usesUPower() const { return upower_; }

 signals:
  // Each UPower property change, or a folder reading that differs from the
  // last one.
  void changed();

 private slots:
  void displayPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void daemonPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void askUPower();
  void useFolder();
  void readFolder(bool always);
  void publishUPower();

  std::optional<PowerState> reading_;
  bool upower_ = false;
  bool started_ = false;
  QVariantMap display_;
  bool onBattery_ = false;
  int answersAwaited_ = 0;
  QTimer poll_;
};
