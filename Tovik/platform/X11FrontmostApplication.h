#pragma once
// The frontmost application on an X server, over a connection of its own: the
// root window's _NET_ACTIVE_WINDOW, kept while the window manager leaves it
// alone (its property changes are watched), and that window's WM_CLASS.

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

#include "FrontmostApplication.h"

struct xcb_connection_t;
class QSocketNotifier;

class X11FrontmostApplication final : public QObject, public FrontmostApplication {
 public:
  static std::unique_ptr<X11FrontmostApplication> connect(NotificationCenter& center, const char* display = nullptr);
  ~X11FrontmostApplication() override;

  std::optional<QString> windowClass() override;

  // Reads and handles what the server sent; also run when the connection's
  // socket becomes readable.
  void readEvents();

 private:
  X11FrontmostApplication(NotificationCenter& center, xcb_connection_t* connection, uint32_t root);
  std::optional<uint32_t> activeWindow();
  std::optional<QString> classOf(uint32_t window);

  NotificationCenter& center_;
  xcb_connection_t* connection_;
  uint32_t root_;
  uint32_t activeWindowAtom_ = 0;
  // The answer of the last query, until the active window changes.
  std::optional<std::optional<QString>> known_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
