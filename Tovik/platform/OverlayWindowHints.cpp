#include "OverlayWindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifdef TOVIK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// Qt's xcb backend reads this window property whenever it (re)applies the
// window type, so the dock type survives later flag changes.
constexpr const char* xcbWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int xcbWindowTypeDock = 0x000004;

#ifdef TOVIK_HAVE_XCB
xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void setAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, const std::vector<xcb_atom_t>& atoms) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.data());
}

void applyX11Hints(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  setAtoms(c, id, internAtom(c, "_NET_WM_WINDOW_TYPE"), {internAtom(c, "_NET_WM_WINDOW_TYPE_DOCK")});
  // Qt merges its own states into these when it maps the window.
  setAtoms(c, id, internAtom(c, "_NET_WM_STATE"),
           {internAtom(c, "_NET_WM_STATE_ABOVE"), internAtom(c, "_NET_WM_STATE_STICKY"),
            internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(c, "_NET_WM_STATE_SKIP_PAGER")});
  const uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &allDesktops);
  xcb_flush(c);
}
#endif

}  // namespace

namespace OverlayWindowHints {

void apply(QWidget* window) {
  window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->winId();  // the native window, so that its hints can be set before mapping
  if (QWindow* handle = window->windowHandle()) handle->setProperty(xcbWindowTypeProperty, xcbWindowTypeDock);
#ifdef TOVIK_HAVE_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) applyX11Hints(window);
#endif
}

void setTransparentForInput(QWidget* window, bool transparent) {
  if (QWindow* handle = window->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, transparent);
}

bool isTransparentForInput(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && handle->flags().testFlag(Qt::WindowTransparentForInput);
}

bool needsShapeMask() {
#ifdef TOVIK_HAVE_XCB
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  // A compositing manager owns the selection _NET_WM_CM_S<screen>.
  int screen = 0;
  if (const QByteArray display = qgetenv("DISPLAY"); display.contains('.'))
    screen = display.mid(display.lastIndexOf('.') + 1).toInt();
  const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S" + std::to_string(screen));
  if (selection == XCB_ATOM_NONE) return true;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool composited = reply && reply->owner != XCB_NONE;
  std::free(reply);
  return !composited;
#else
  return false;
#endif
}

void setAcceptsFocus(QWidget* window, bool accepts) {
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  // On the QWindow, not the widget: a widget's flag change re-creates and
  // hides the window.
  handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
  if (accepts && window->isVisible()) handle->requestActivate();
}

}  // namespace OverlayWindowHints
