#pragma once
// Where no window manager runs, nothing keeps a window of the "above" state
// over the windows other programs map, raise or restack later: this does,
// for the overlays given to it, over an X connection of its own. Qt's
// connection never hears of other windows' moves (Qt takes every
// ConfigureNotify reported on the root for a change of the screens). While a
// window manager runs, it asks the server for nothing but the news of the
// window manager leaving. Does nothing off X11.

class QWidget;

namespace OverlayStacking {

// Keeps `overlay` above every normal window, its own program's too, while no
// window manager runs; menus, tool tips and drag images (override-redirect
// windows) of any program stay over it.
void keepAboveWithoutWindowManager(QWidget* overlay);

}  // namespace OverlayStacking
