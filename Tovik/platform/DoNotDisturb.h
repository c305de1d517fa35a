#pragma once
// Whether the desktop holds notices back (do not disturb): the notification
// server's `Inhibited` property where it offers one (KDE Plasma and others),
// else GNOME's org.gnome.desktop.notifications show-banners read through the
// settings portal. Neither answering is "cannot be known".
//
// Backends: the desktop's, over D-Bus, and a headless one that knows only
// what it is told. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class DoNotDisturb {
 public:
  using Reply = std::function<void(std::optional<bool> on)>;
  virtual ~DoNotDisturb() = default;

  // The desktop's, on the session bus; made on first use.
  static DoNotDisturb& shared();
  static std::unique_ptr<DoNotDisturb> desktop(const QDBusConnection& bus);

  // Asks; `reply` runs on the main thread, at once or when the answers
  // are in (within a few seconds), with none when nothing answered.
  virtual void read(Reply reply) = 0;
};

class HeadlessDoNotDisturb final : public DoNotDisturb {
 public:
  void read(Reply reply) override { reply(on); }
  std::optional<bool> on;
};

class DesktopDoNotDisturb final : public QObject, public DoNotDisturb {
 public:
  static constexpr const char* inhibitedProperty = "Inhibited";
  static constexpr const char* bannersGroup = "org.gnome.desktop.notifications";
  static constexpr const char* bannersKey = "show-banners";
  // Each of the two questions; both together stay under the 5-second poll.
  static constexpr int deadlineMs = 2000;

  explicit DesktopDoNotDisturb(QDBusConnection bus) : bus_(std::move(bus)) {}
  void read(Reply reply) override;

 private:
  void readBanners(Reply reply);
  QDBusConnection bus_;
};
