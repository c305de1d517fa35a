#pragma once
// What an X server's screen shows in a rectangle, read back by a client of
// its own.

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <cstdlib>

inline QImage grabScreen(xcb_connection_t* c, xcb_window_t root, const QRect& r) {
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                    static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()), ~0u),
      nullptr);
  if (!reply) return {};
  // A 24-bit screen's pixels come 32 bits each, blue first.
  const QImage image(xcb_get_image_data(reply), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32);
  QImage copy = image.copy();
  std::free(reply);
  return copy;
}
