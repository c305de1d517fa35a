#pragma once
// Makes a frameless top-level window behave as an overlay of the desktop
// shell: above ordinary windows and panels, on every workspace, out of task
// lists and pagers, never taking focus by itself. On X11 it sets the EWMH
// hints (dock type, above, sticky, skip taskbar and pager, all desktops);
// elsewhere only what Qt's window flags carry. Call before the first show.

#include <QPointF>

class QRect;
class QRegion;
class QWidget;
class QWindow;

namespace OverlayWindowHints {

void apply(QWidget* window);

// Lets the window take keyboard focus (for typing into a page) and gives it
// the keyboard, or gives the keyboard back to the window that had it before
// and refuses focus again; its other hints stay.
void setAcceptsFocus(QWidget* window, bool accepts);

// Where the window takes the pointer, in its own coordinates: nowhere (an
// empty area lets every click through to the windows below), only inside
// `area`, or everywhere (an area holding the whole window). On X11 only the
// window's input region changes: a window that has the keyboard keeps
// receiving keys wherever the pointer is. Elsewhere a window takes the
// pointer everywhere or nowhere.
void setInputArea(QWidget* window, const QRect& area);
// Every click through, or clicks everywhere again.
void setTransparentForInput(QWidget* window, bool transparent);
bool isTransparentForInput(const QWidget* window);
bool isTransparentForInput(const QWindow* window);
// Whether the window takes the pointer at a point in window coordinates:
// within its input area and its shape.
bool takesInputAt(const QWindow* window, QPointF local);

// Whether a translucent window shows its transparent parts as black, so
// that its shape must be cut to what it draws: on X11 without a compositing
// manager.
bool needsShapeMask();

// Cuts the window to `devicePixels`, a region in the window's own device
// pixels (so that at 2x a curve steps by one pixel of the screen, not two),
// or leaves it whole when the region is empty. False where this cannot be
// done natively (not X11, or built without the SHAPE extension).
bool cutToDevicePixels(QWidget* window, const QRegion& devicePixels);
// Whether the window's shape holds a point in window coordinates; a window
// that is not cut holds all of it.
bool shapeContains(const QWindow* window, QPointF local);

}  // namespace OverlayWindowHints
