#include "WindowActivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef TOVIK_HAVE_XCB
#include <poll.h>
#include <xcb/xcb.h>

#include "MonotonicClock.h"
#include "XcbSupport.h"
#endif

namespace {

#ifdef TOVIK_HAVE_XCB

const auto atom = internXcbAtom;

std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  Freed<xcb_get_property_reply_t> reply{
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
  if (!reply || xcb_get_property_value_length(reply.p) < 4) return std::nullopt;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data, uint32_t mask) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  int i = 0;
  for (uint32_t value : data) message.data.data32[i++] = value;
  xcb_send_event(c, 0, root, mask, reinterpret_cast<const char*>(&message));
}

constexpr uint32_t toWindowManager =
    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// A connection of our own with a small unmapped window: Qt reads the events
// of its own connection, and start-up messages need a window to come from.
struct HelperConnection {
  XcbScreen screen;
  xcb_window_t window;

  explicit HelperConnection(const XcbScreen& opened)
      : screen(opened), window(xcb_generate_id(opened.connection)) {
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(screen.connection, XCB_COPY_FROM_PARENT, window, screen.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  }
  ~HelperConnection() {
    xcb_connection_t* c = screen.connection;
    xcb_destroy_window(c, window);
    // A round trip before closing: the server may drop what a closed
    // connection left unread.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
  }
  HelperConnection(const HelperConnection&) = delete;
  HelperConnection& operator=(const HelperConnection&) = delete;
};

// The server's time now: the time of a property change on the helper's
// window. A request stamped with it counts as made now, when the person
// asked, rather than at the last X event Qt happened to see.

std::optional<uint32_t> serverTimeNow(const HelperConnection& helper) {
  xcb_connection_t* c = helper.screen.connection;
  const xcb_atom_t property = atom(c, "_TOVIK_TIME");
  xcb_change_property(c, XCB_PROP_MODE_APPEND, helper.window, property, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c);
  const double deadline = MonotonicClock::now() + 1.0;
  while (MonotonicClock::now() < deadline) {
    while (Freed<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        return reinterpret_cast<xcb_property_notify_event_t*>(event.p)->time;
    }
    if (xcb_connection_has_error(c)) return std::nullopt;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
  return std::nullopt;
}

// Ends the desktop's start-up notification of `id` (its busy pointer), as
// the start it belonged to would have on showing its window.
void endStartupNotification(const HelperConnection& helper, const QByteArray& id) {
  xcb_connection_t* c = helper.screen.connection;
  QByteArray text = "remove: ID=\"" + QByteArray(id).replace('\\', "\\\\").replace('"', "\\\"") + '"';
  text.append('\0');
  xcb_atom_t type = atom(c, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = atom(c, "_NET_STARTUP_INFO");
  for (qsizetype at = 0; at < text.size(); at += 20) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 8;
    message.window = helper.window;
    message.type = type;
    const auto length = static_cast<size_t>(std::min<qsizetype>(20, text.size() - at));
    std::memcpy(message.data.data8, text.constData() + at, length);
    xcb_send_event(c, 0, helper.screen.root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
    type = more;
  }
}

void activateOnX11(QWidget* window, const QByteArray& token) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  const auto helperScreen = connectToXcbScreen(nullptr);
  if (!helperScreen) return;
  const HelperConnection helper(*helperScreen);

  // A start-up id ends in "_TIME" and the time of the person's action.
  std::optional<uint32_t> time;
  static const QRegularExpression startupTime(QStringLiteral("_TIME(\\d+)$"));
  if (const auto match = startupTime.match(QString::fromLatin1(token)); match.hasMatch())
    time = match.captured(1).toUInt();
  if (!time || *time == 0) time = serverTimeNow(helper);

  // Sent on Qt's own connection, so that they follow its map request.
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = helper.screen.root;
  if (!token.isEmpty())
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_STARTUP_ID"), atom(c, "UTF8_STRING"), 8,
                        static_cast<uint32_t>(token.size()), token.constData());
  const auto current = cardinal(c, root, atom(c, "_NET_CURRENT_DESKTOP"));
  const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
  const auto desktop = cardinal(c, id, desktopAtom);
  // On another workspace it comes to the one in view; one shown on all stays so.
  if (current && desktop && *desktop != *current && *desktop != 0xFFFFFFFFu)
    sendToRoot(c, root, id, desktopAtom, {*current, 1}, toWindowManager);
  // Source 1: an application asks, for the person's request at `time`.
  if (time) sendToRoot(c, root, id, atom(c, "_NET_ACTIVE_WINDOW"), {1, *time, XCB_NONE}, toWindowManager);
  xcb_flush(c);
  if (!token.isEmpty()) endStartupNotification(helper, token);
}

#endif

}  // namespace

void bringWindowForward(QWidget* window, const QByteArray& activationToken) {
  if (!window) return;
  window = window->window();
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  // Qt's Wayland activation reads the token from the environment.
  if (wayland && !activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken);
  window->show();
  window->raise();
  window->activateWindow();
#ifdef TOVIK_HAVE_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) activateOnX11(window, activationToken);
#endif
}

void endStartupNotification(const QByteArray& startupId) {
#ifdef TOVIK_HAVE_XCB
  if (startupId.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto helperScreen = connectToXcbScreen(nullptr);
  if (!helperScreen) return;
  endStartupNotification(HelperConnection(*helperScreen), startupId);
#else
  (void)startupId;
#endif
}
