/*
 * Reads how long the user has been idle from the X server: connect() yields a reader only when the
 * screen-saver extension is present, and read() blocks for one round trip and answers before it
 * returns.
 */
#include "X11InputIdleTime.h"

#ifdef TOVIK_HAVE_XCB_SCREENSAVER

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include "XcbSupport.h"

std::unique_ptr<X11InputIdleTime> X11InputIdleTime::connect(const char* display) {
  const auto screen = connectToXcbScreen(display);
  if (!screen) return nullptr;
  // The connection owns this block, so it is not freed here.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(screen->connection, &xcb_screensaver_id);
  if (!extension || !extension->present) {
    xcb_disconnect(screen->connection);
    return nullptr;
  }
  return std::unique_ptr<X11InputIdleTime>(new X11InputIdleTime(screen->connection, screen->root));
}

X11InputIdleTime::~X11InputIdleTime() { xcb_disconnect(connection_); }

void X11InputIdleTime::read(Reply reply) {
  Freed<xcb_screensaver_query_info_reply_t> info{
      xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_), nullptr)};
  if (!info) {
    reply(std::nullopt);
    return;
  }
  // Milliseconds become seconds: 2500 gives 2.5.
  reply(static_cast<double>(info->ms_since_user_input) / 1000.0);
}

#endif
