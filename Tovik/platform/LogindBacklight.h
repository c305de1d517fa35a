#pragma once
// The built-in panel's backlight: the /sys/class/backlight device of type
// "firmware", else "platform", else "raw" (the order in which they know the
// panel best), read as brightness / max_brightness; written as a whole step
// of max_brightness through logind's Session.SetBrightness on our own
// session, which the desktop's user may call without privileges. The
// environment variable TOVIK_BACKLIGHT_DIR moves the sysfs folder.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

#include "BacklightControl.h"

class LogindBacklight final : public QObject, public BacklightControl {
 public:
  static constexpr const char* service = "org.freedesktop.login1";
  static constexpr const char* sessionPath = "/org/freedesktop/login1/session/auto";
  static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

  // Writes through logind on `systemBus`.
  explicit LogindBacklight(QDBusConnection systemBus);

  struct Device {
    QString name;
    QString folder;
  };
  // The panel's device in `root`, if any.
  static std::optional<Device> find(const QString& root);
  // brightness / max_brightness of a device folder; none when either does not
  // read as a whole number or the maximum is not positive.
  struct Steps {
    long long brightness = 0, maximum = 0;
  };
  static std::optional<Steps> read(const QString& folder);
  static QString root();

  bool available() const override;
  std::optional<double> level() const override;
  void write(double level, std::function<void(bool)> done) override;
  void refresh() override;

 private:
  QDBusConnection bus_;
  bool logindRunning_ = false;
};
