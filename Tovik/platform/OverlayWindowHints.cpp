#include "OverlayWindowHints.h"

#include <QGuiApplication>
#include <QRect>
#include <QRegion>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef TOVIK_HAVE_XCB
#include <xcb/xcb.h>

#include "OverlayStacking.h"
#include "XcbSupport.h"
#endif
#ifdef TOVIK_HAVE_XCB_SHAPE
#include <xcb/shape.h>
#endif

namespace {

// Qt's xcb backend reads this window property whenever it (re)applies the
// window type, so the dock type survives later flag changes.
constexpr const char* xcbWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int xcbWindowTypeDock = 0x000004;
// Our own window properties: the input region is empty, and which X window
// had the keyboard before this one took it.
constexpr const char* passesInputProperty = "_tovik_passes_input";
// The part of the window that takes the pointer, when not all of it.
constexpr const char* inputAreaProperty = "_tovik_input_area";
constexpr const char* focusBeforeProperty = "_tovik_focus_before";
// The shape the window is cut to natively, in its device pixels.
constexpr const char* devicePixelShapeProperty = "_tovik_device_pixel_shape";

#ifdef TOVIK_HAVE_XCB
const auto internAtom = internXcbAtom;

void setAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, const std::vector<xcb_atom_t>& atoms) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.data());
}

xcb_connection_t* x11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Whether a client owns the selection `prefix`<screen> of the display's screen.
bool screenSelectionOwned(xcb_connection_t* c, const std::string& prefix) {
  int screen = 0;
  if (const QByteArray display = qgetenv("DISPLAY"); display.contains('.'))
    screen = display.mid(display.lastIndexOf('.') + 1).toInt();
  const xcb_atom_t selection = internAtom(c, prefix + std::to_string(screen));
  if (selection == XCB_ATOM_NONE) return false;
  const Freed<xcb_get_selection_owner_reply_t> owner{
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)};
  return owner && owner->owner != XCB_NONE;
}

void applyX11Hints(QWidget* window) {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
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
  OverlayStacking::keepAboveWithoutWindowManager(window);
}

xcb_window_t inputFocus(xcb_connection_t* c) {
  const Freed<xcb_get_input_focus_reply_t> reply{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
  return reply ? reply->focus : xcb_window_t{XCB_NONE};
}

bool isViewable(xcb_connection_t* c, xcb_window_t w) {
  const Freed<xcb_get_window_attributes_reply_t> reply{
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)};
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Straight from the server, with the server's own time: Qt's activation
// request carries the time of the last event Qt saw, which the server
// ignores once a later focus change happened (the hot key reaches Qt not at
// all), and a window manager may refuse to focus a dock.
void takeKeyboard(QWindow* handle, xcb_connection_t* c) {
  const auto id = static_cast<xcb_window_t>(handle->winId());
  const xcb_window_t before = inputFocus(c);
  if (before != id) handle->setProperty(focusBeforeProperty, static_cast<uint>(before));
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
  xcb_flush(c);
}

// Only while this window still has the keyboard: back to the window that had
// it, or to whichever window the pointer is in.
void giveKeyboardBack(QWindow* handle, xcb_connection_t* c) {
  const auto id = static_cast<xcb_window_t>(handle->winId());
  const auto before = static_cast<xcb_window_t>(handle->property(focusBeforeProperty).toUInt());
  handle->setProperty(focusBeforeProperty, QVariant());
  if (inputFocus(c) != id) return;
  const bool toWindow = before != XCB_NONE && before != XCB_INPUT_FOCUS_POINTER_ROOT && isViewable(c, before);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, toWindow ? before : xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT},
                      XCB_CURRENT_TIME);
  xcb_flush(c);
}
#endif

#ifdef TOVIK_HAVE_XCB_SHAPE
// An empty input region lets clicks through; none (the whole window) takes
// them; otherwise one rectangle of device pixels does. Unlike Qt's
// WindowTransparentForInput this keeps the window's key events selected.
void setInputRegion(QWindow* handle, xcb_connection_t* c, const std::optional<QRect>& devicePixels) {
  const auto id = static_cast<xcb_window_t>(handle->winId());
  if (!devicePixels) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
  } else {
    const QRect& r = *devicePixels;
    const xcb_rectangle_t rect{int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         r.isEmpty() ? 0 : 1, &rect);
  }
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

void setInputArea(QWidget* window, const QRect& area) {
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  const bool transparent = area.isEmpty();
  const bool whole = area.contains(window->rect());
#ifdef TOVIK_HAVE_XCB_SHAPE
  if (xcb_connection_t* c = x11Connection()) {
    std::optional<QRect> devicePixels;
    if (!whole) devicePixels = QRectF(QRectF(area).topLeft() * handle->devicePixelRatio(),
                                      QRectF(area).size() * handle->devicePixelRatio()).toAlignedRect();
    setInputRegion(handle, c, devicePixels);
    handle->setProperty(passesInputProperty, transparent);
    handle->setProperty(inputAreaProperty, transparent || whole ? QVariant() : QVariant(area));
    return;
  }
#endif
  handle->setFlag(Qt::WindowTransparentForInput, transparent);
}

void setTransparentForInput(QWidget* window, bool transparent) {
  setInputArea(window, transparent ? QRect() : window->rect());
}

bool isTransparentForInput(const QWindow* window) {
  return window &&
         (window->flags().testFlag(Qt::WindowTransparentForInput) || window->property(passesInputProperty).toBool());
}

bool isTransparentForInput(const QWidget* window) { return isTransparentForInput(window->windowHandle()); }

bool takesInputAt(const QWindow* window, QPointF local) {
  if (isTransparentForInput(window)) return false;
  const QVariant area = window->property(inputAreaProperty);
  return (!area.isValid() || area.toRect().contains(local.toPoint())) && shapeContains(window, local);
}

bool needsShapeMask() {
#ifdef TOVIK_HAVE_XCB
  xcb_connection_t* c = x11Connection();
  if (!c) return false;
  // A compositing manager owns the selection _NET_WM_CM_S<screen>.
  return !screenSelectionOwned(c, "_NET_WM_CM_S");
#else
  return false;
#endif
}

bool cutToDevicePixels(QWidget* window, const QRegion& devicePixels) {
#ifdef TOVIK_HAVE_XCB_SHAPE
  xcb_connection_t* c = x11Connection();
  if (!c) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (devicePixels.isEmpty()) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
  } else {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(devicePixels.rectCount());
    for (const QRect& r : devicePixels)
      rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rects.size()), rects.data());
  }
  xcb_flush(c);
  window->windowHandle()->setProperty(devicePixelShapeProperty,
                                      devicePixels.isEmpty() ? QVariant() : QVariant::fromValue(devicePixels));
  return true;
#else
  (void)window, (void)devicePixels;
  return false;
#endif
}

bool shapeContains(const QWindow* window, QPointF local) {
  if (const QRegion mask = window->mask(); !mask.isEmpty()) return mask.contains(local.toPoint());
  const QVariant cut = window->property(devicePixelShapeProperty);
  return !cut.isValid() || cut.value<QRegion>().contains((local * window->devicePixelRatio()).toPoint());
}

void setAcceptsFocus(QWidget* window, bool accepts) {
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  // On the QWindow, not the widget: a widget's flag change re-creates and
  // hides the window.
  handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
#ifdef TOVIK_HAVE_XCB
  if (xcb_connection_t* c = x11Connection()) {
    if (!accepts) giveKeyboardBack(handle, c);
    else if (window->isVisible()) takeKeyboard(handle, c);
    return;
  }
#endif
  if (accepts && window->isVisible()) handle->requestActivate();
}

}  // namespace OverlayWindowHints
