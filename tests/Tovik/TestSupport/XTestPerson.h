#pragma once
// A person at the keyboard and mouse of a private X server: another client
// that plays input through XTEST. Each pointer step ends with a fence: a
// client message sent to a window of the test's own Qt connection once the
// server has played the step. The server writes a client's events in order,
// so when Qt has read the fence it has read all the step caused, and the
// events it queued from them are then delivered.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointF>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "QtTestSupport.h"
#include "XTestKeys.h"

class XTestPerson {
 public:
  explicit XTestPerson(const std::string& display)
      : c(xcb_connect(display.c_str(), nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
    const char name[] = "TOVIK_TEST_FENCE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    fences.type = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    fenceWindow.create();
    QCoreApplication::instance()->installNativeEventFilter(&fences);
  }
  ~XTestPerson() {
    QCoreApplication::instance()->removeNativeEventFilter(&fences);
    xcb_disconnect(c);
  }
  XTestPerson(const XTestPerson&) = delete;
  XTestPerson& operator=(const XTestPerson&) = delete;

  void moveTo(QPointF at) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    XTestKeys::sync(c);
    settle();
  }
  void press() { XTestKeys::fake(c, root, XCB_BUTTON_PRESS, 1); }
  void release() { XTestKeys::fake(c, root, XCB_BUTTON_RELEASE, 1); }
  // Waits, as a person's eye would, until the pointer is on a window of the
  // test's own: an overlay takes the pointer only where, and from when, it
  // chooses to.
  void click(QPointF at) {
    moveTo(at);
    if (!waitUntil([&] { return pointerOnOwnWindow(); }, 5))
      ADD_FAILURE() << "no window of the test's takes the pointer at " << at.x() << ',' << at.y();
    press();
    settle();
    release();
    settle();
  }
  // Turns the wheel by `notches`, away from the person (up) when negative.
  void wheel(int notches) {
    const uint8_t button = notches < 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
      XTestKeys::fake(c, root, XCB_BUTTON_PRESS, button);
      XTestKeys::fake(c, root, XCB_BUTTON_RELEASE, button);
    }
    settle();
  }
  void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) { XTestKeys::chord(c, root, modifiers, key); }

  // Returns once Qt has taken in everything played so far.
  void settle() {
    xcb_client_message_event_t fence{};
    fence.response_type = XCB_CLIENT_MESSAGE;
    fence.format = 32;
    fence.window = static_cast<xcb_window_t>(fenceWindow.winId());
    fence.type = fences.type;
    fence.data.data32[0] = ++fences.sent;
    xcb_send_event(c, 0, fence.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&fence));
    xcb_flush(c);
    const uint32_t awaited = fences.sent;
    if (!waitUntil([&] { return fences.seen >= awaited; })) ADD_FAILURE() << "Qt never read the X events of a step";
    drainEvents();
  }

 private:
  // The innermost window under the pointer belongs to this process.
  bool pointerOnOwnWindow() const {
    xcb_window_t under = root;
    for (;;) {
      xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, under), nullptr);
      const xcb_window_t child = pointer ? pointer->child : XCB_NONE;
      std::free(pointer);
      if (child == XCB_NONE) break;
      under = child;
    }
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const QWindow* w) {
      return w->handle() && static_cast<xcb_window_t>(w->winId()) == under;
    });
  }

  struct Fences : QAbstractNativeEventFilter {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint32_t sent = 0, seen = 0;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
      if (eventType != "xcb_generic_event_t") return false;
      const auto* event = static_cast<const xcb_generic_event_t*>(message);
      if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
      const auto* m = static_cast<const xcb_client_message_event_t*>(message);
      if (m->type != type) return false;
      seen = std::max(seen, m->data.data32[0]);
      return true;
    }
  };

  xcb_connection_t* const c;
  const xcb_window_t root;
  QWindow fenceWindow;
  Fences fences;
};
