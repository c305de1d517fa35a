#pragma once
// The idle time from the X server's screen-saver extension (MIT-SCREEN-SAVER),
// which counts from the last input event of any client's device. One round
// trip per reading, on a connection of its own.

#include <cstdint>
#include <memory>

#include "InputIdleTime.h"

struct xcb_connection_t;

class X11InputIdleTime final : public InputIdleTime {
 public:
  // None without an X server or its screen-saver extension.
  static std::unique_ptr<X11InputIdleTime> connect(const char* display);
  ~X11InputIdleTime() override;

  void read(Reply reply) override;

 private:
  X11InputIdleTime(xcb_connection_t* connection, uint32_t root) : connection_(connection), root_(root) {}

  xcb_connection_t* connection_;
  uint32_t root_;
};
