#pragma once
// How long the user has not touched the computer: the seconds since the last
// keyboard, pointer or other input event in the login session.
//
// Backends: X11 (the server's screen-saver extension), GNOME's Mutter idle
// monitor on the session bus (Wayland), and a headless one that knows only
// what it is told. An answer that cannot be had is none; callers count it
// as an active user. Main thread only.

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>

class InputIdleTime {
 public:
  using Reply = std::function<void(std::optional<double> seconds)>;
  virtual ~InputIdleTime() = default;

  // The backend for the platform Qt runs on: X11 when the server has the
  // screen-saver extension, else Mutter's idle monitor; made on first use.
  static InputIdleTime& shared();
  static std::unique_ptr<InputIdleTime> forPlatform();
  // The X11 backend on a display (the default one when null); none without
  // an X server or its screen-saver extension.
  static std::unique_ptr<InputIdleTime> x11(const char* display = nullptr);
  // Mutter's idle monitor on a bus; answers none while nobody serves it.
  static std::unique_ptr<InputIdleTime> mutter(const QDBusConnection& bus);

  // Asks for the idle time. `reply` runs on the main thread: at once when
  // the answer is at hand, else when it arrives (within a few seconds).
  virtual void read(Reply reply) = 0;
};

// Knows only what it is told.
class HeadlessInputIdleTime final : public InputIdleTime {
 public:
  void read(Reply reply) override { reply(seconds); }
  std::optional<double> seconds;
};

// GNOME Shell's idle monitor.
class MutterInputIdleTime final : public InputIdleTime {
 public:
  static constexpr const char* service = "org.gnome.Mutter.IdleMonitor";
  static constexpr const char* path = "/org/gnome/Mutter/IdleMonitor/Core";
  static constexpr const char* interface = "org.gnome.Mutter.IdleMonitor";
  static constexpr int timeoutMs = 3000;

  explicit MutterInputIdleTime(QDBusConnection bus) : bus_(std::move(bus)) {}
  void read(Reply reply) override;

 private:
  QDBusConnection bus_;
};
