#pragma once
// Which application the user works in: the window class of the desktop's
// active window. Whenever another window becomes the active one,
// PlatformNotification::didActivateApplication is posted on the centre given
// at creation.
//
// Backends: X11 (the window manager's _NET_ACTIVE_WINDOW on the root window,
// followed through its property changes, and that window's WM_CLASS), and a
// headless one that knows nothing unless told (tests, the offscreen platform,
// Wayland, an X server without a window manager). Main thread only.

#include <QString>
#include <memory>
#include <optional>

class NotificationCenter;

class FrontmostApplication {
 public:
  virtual ~FrontmostApplication() = default;

  // The backend for the platform Qt runs on, posting on the workspace
  // centre; created on first use.
  static FrontmostApplication& shared();
  static std::unique_ptr<FrontmostApplication> forPlatform(NotificationCenter& center);
  // The X11 backend on a display (the default one when null); nothing
  // without an X server.
  static std::unique_ptr<FrontmostApplication> x11(NotificationCenter& center, const char* display = nullptr);

  // The class part of the active window's WM_CLASS; none when no window is
  // active or it cannot be known.
  virtual std::optional<QString> windowClass() = 0;
};

// Knows only what it is told.
class HeadlessFrontmostApplication final : public FrontmostApplication {
 public:
  explicit HeadlessFrontmostApplication(NotificationCenter& center) : center_(center) {}

  std::optional<QString> windowClass() override { return windowClass_; }
  // Another application comes to the front (none: unknown); posts the change.
  void activate(std::optional<QString> windowClass);

 private:
  NotificationCenter& center_;
  std::optional<QString> windowClass_;
};
