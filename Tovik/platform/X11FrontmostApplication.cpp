/*
 * Tells which application is in front by the class of its window, and announces changes. The
 * constructor asks the server for property changes on the root window; a socket notifier then runs
 * readEvents(), which drops the remembered answer and posts didActivateApplication. windowClass()
 * fills that answer on demand, first asking for the active window and then for its class, and
 * keeps it until the next change.
 */
#include "X11FrontmostApplication.h"

#ifdef TOVIK_HAVE_XCB

#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <cstring>

#include "NotificationCenter.h"
#include "XcbSupport.h"

std::unique_ptr<X11FrontmostApplication> X11FrontmostApplication::connect(NotificationCenter& center,
                                                                          const char* display) {
  const auto screen = connectToXcbScreen(display);
  if (!screen) return nullptr;
  return std::unique_ptr<X11FrontmostApplication>(
      new X11FrontmostApplication(center, screen->connection, screen->root));
}

X11FrontmostApplication::X11FrontmostApplication(NotificationCenter& center, xcb_connection_t* connection,
                                                 uint32_t root)
    : center_(center), connection_(connection), root_(root) {
  activeWindowAtom_ = internXcbAtom(connection_, "_NET_ACTIVE_WINDOW");
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Event masks are kept per client, so this leaves the window manager's own selection on the root
  // window alone. Without the flush the request could stay in xcb's buffer and no change would be
  // reported.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11FrontmostApplication::~X11FrontmostApplication() {
  // The notifier watches the descriptor that xcb_disconnect closes, so it has to go first.
  notifier_.reset();
  xcb_disconnect(connection_);
}

void X11FrontmostApplication::readEvents() {
  bool changed = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
    if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(e);
      // Several changes in one batch lead to a single notification after the queue is drained.
      changed = changed || (property->window == root_ && property->atom == activeWindowAtom_);
    }
    std::free(e);
  }
  if (!changed) return;
  // Emptied before the post, so a listener that calls windowClass() from its handler does not get
  // the old class.
  known_.reset();
  center_.post(PlatformNotification::didActivateApplication);
}

std::optional<QString> X11FrontmostApplication::windowClass() {
  if (!known_) {
    const auto window = activeWindow();
    // A failed query is remembered too: known_ then holds an empty inner value, and later calls
    // answer none without a round trip until the active window changes.
    known_ = window ? classOf(*window) : std::nullopt;
    // The round trips may have brought events along; the socket will not
    // announce them again.
    readEvents();
  }
  return known_.value_or(std::nullopt);
}

std::optional<uint32_t> X11FrontmostApplication::activeWindow() {
  if (activeWindowAtom_ == XCB_ATOM_NONE) return std::nullopt;
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, activeWindowAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr)};
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.p) < 4)
    return std::nullopt;
  const uint32_t window = *static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
  if (window == XCB_WINDOW_NONE) return std::nullopt;
  return window;
}

// WM_CLASS holds two texts each ended by a zero byte: the instance, then the
// class.
std::optional<QString> X11FrontmostApplication::classOf(uint32_t window) {
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr)};
  // A window closed since the first query gives an error and so no reply; a window without the
  // property gives format 0.
  if (!reply || reply->format != 8) return std::nullopt;
  const char* value = static_cast<const char*>(xcb_get_property_value(reply.p));
  const int length = xcb_get_property_value_length(reply.p);
  const void* end = std::memchr(value, '\0', static_cast<size_t>(length));
  if (!end) return std::nullopt;
  // For "xterm\0XTerm\0" the length is 12 and the first zero is at 5, so the class starts at 6;
  // the next zero is 5 bytes on, which gives "XTerm".
  const int classStart = static_cast<int>(static_cast<const char*>(end) - value) + 1;
  if (classStart >= length) return std::nullopt;
  const char* cls = value + classStart;
  const void* classEnd = std::memchr(cls, '\0', static_cast<size_t>(length - classStart));
  const int classLength = classEnd ? static_cast<int>(static_cast<const char*>(classEnd) - cls) : length - classStart;
  if (classLength == 0) return std::nullopt;
  return QString::fromLatin1(cls, classLength);
}

#endif
