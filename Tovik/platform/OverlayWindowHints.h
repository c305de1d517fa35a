#pragma once
// Makes a frameless top-level window behave as an overlay of the desktop
// shell: above ordinary windows and panels, on every workspace, out of task
// lists and pagers, never taking focus by itself. On X11 it sets the EWMH
// hints (dock type, above, sticky, skip taskbar and pager, all desktops);
// elsewhere only what Qt's window flags carry. Call before the first show.

class QWidget;
class QWindow;

namespace OverlayWindowHints {

void apply(QWidget* window);

// Lets the window take keyboard focus (for typing into a page) and gives it
// the keyboard, or gives the keyboard back to the window that had it before
// and refuses focus again; its other hints stay.
void setAcceptsFocus(QWidget* window, bool accepts);

// Lets every click through to the windows below, or takes clicks again. On
// X11 only the window's input region is emptied: a window that has the
// keyboard keeps receiving keys wherever the pointer is.
void setTransparentForInput(QWidget* window, bool transparent);
bool isTransparentForInput(const QWidget* window);
bool isTransparentForInput(const QWindow* window);

// Whether a translucent window shows its transparent parts as black, so
// that its shape must be cut to what it draws: on X11 without a compositing
// manager.
bool needsShapeMask();

}  // namespace OverlayWindowHints
