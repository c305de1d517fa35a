/*
 * Opens connections for the X11 layers and looks up atoms by name, each lookup being a blocking
 * round trip.
 */
#include "XcbSupport.h"

#ifdef TOVIK_HAVE_XCB

#include <xcb/xcb.h>

std::optional<XcbScreen> connectToXcbScreen(const char* display) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    // xcb_connect hands back an object even when it fails, and that must be released too.
    if (c) xcb_disconnect(c);
    return std::nullopt;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // For ":0.1" the iterator moves once, to the second screen. A number past the last screen leaves
  // `rem` at 0, which ends in none below.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return std::nullopt;
  }
  return XcbScreen{c, it.data->root, screenNumber};
}

namespace {

uint32_t atomOf(xcb_connection_t* c, std::string_view name, bool onlyIfExists) {
  Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      c, xcb_intern_atom(c, onlyIfExists, static_cast<uint16_t>(name.size()), name.data()), nullptr)};
  return reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
}

}  // namespace

uint32_t internXcbAtom(xcb_connection_t* c, std::string_view name) { return atomOf(c, name, false); }

uint32_t existingXcbAtom(xcb_connection_t* c, std::string_view name) { return atomOf(c, name, true); }

#endif
