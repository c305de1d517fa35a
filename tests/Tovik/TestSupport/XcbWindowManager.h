#pragma once
// The window manager's part in X11 checks, on its own connection: windows of
// other applications with a given WM_CLASS, marked active on the root window
// through _NET_ACTIVE_WINDOW.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline xcb_atom_t xcbAtom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return a;
}

struct XcbWindowManager {
  explicit XcbWindowManager(const std::string& display)
      : c(xcb_connect(display.c_str(), nullptr)), screen(xcb_setup_roots_iterator(xcb_get_setup(c)).data) {}
  ~XcbWindowManager() { xcb_disconnect(c); }
  XcbWindowManager(const XcbWindowManager&) = delete;
  XcbWindowManager& operator=(const XcbWindowManager&) = delete;

  xcb_atom_t atom(const char* name) { return xcbAtom(c, name); }
  // A window whose WM_CLASS holds exactly these bytes.
  xcb_window_t window(const std::string& wmClass) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    xcb_flush(c);
    return w;
  }
  void activate(xcb_window_t w) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &w);
    xcb_flush(c);
  }

  xcb_connection_t* c;
  xcb_screen_t* screen;
};
