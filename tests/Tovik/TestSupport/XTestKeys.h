#pragma once
// Keys pressed by another client of an X server through XTEST, as a person
// at the keyboard would; each request is waited for, so the server has
// handled it when the call returns.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <initializer_list>

namespace XTestKeys {

// One round trip: everything sent before has been handled.
inline void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

inline void fake(xcb_connection_t* c, xcb_window_t root, uint8_t type, uint8_t detail) {
  xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
  sync(c);
}

// Presses the modifiers, taps the key, releases the modifiers.
inline void chord(xcb_connection_t* c, xcb_window_t root, std::initializer_list<uint8_t> modifiers, uint8_t key) {
  for (uint8_t m : modifiers) fake(c, root, XCB_KEY_PRESS, m);
  fake(c, root, XCB_KEY_PRESS, key);
  fake(c, root, XCB_KEY_RELEASE, key);
  for (uint8_t m : modifiers) fake(c, root, XCB_KEY_RELEASE, m);
}

// The hot key Tovik answers when it is on and no other was chosen,
// Super+Shift+N, in key codes of the server's default (evdev) map.
inline void defaultHotKey(xcb_connection_t* c, xcb_window_t root) {
  constexpr uint8_t superKey = 133, shiftKey = 50, nKey = 57;
  chord(c, root, {superKey, shiftKey}, nKey);
}

}  // namespace XTestKeys
