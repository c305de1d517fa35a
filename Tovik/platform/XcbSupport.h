#pragma once
// What the X11 layers share: an xcb reply (or any block xcb hands over) freed
// when it goes out of scope, and a connection of their own to a display.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

struct xcb_connection_t;

template <typename T>
struct Freed {
  T* p;
  ~Freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

struct XcbScreen {
  xcb_connection_t* connection;
  uint32_t root;  // the root window of the display's default screen
  int number;     // that screen's number (the 1 of ":0.1")
};

// A new connection to a display (the default one when null); none when no X
// server answers. The caller disconnects it.
std::optional<XcbScreen> connectToXcbScreen(const char* display);

// The atom of `name`, interned when missing; none when the server did not answer.
uint32_t internXcbAtom(xcb_connection_t* c, std::string_view name);
// The atom of `name` when some client has interned it, else none.
uint32_t existingXcbAtom(xcb_connection_t* c, std::string_view name);
