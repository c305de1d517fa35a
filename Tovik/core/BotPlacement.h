#pragma once
// Where the mascot sits in the island, how large it is and whether it shows,
// from the island's drawn mode, page and size (the page layout table). On
// the uploading page it travels along the progress track with the upload's
// elapsed time. The island controller's mascot hit test and the drag
// ghost's home point use the same rules.

#include <QDateTime>
#include <QRectF>

#include "IslandMode.h"
#include "IslandView.h"

class AppState;

namespace BotPlacement {

struct Placement {
  double x = 0;        // centre, from the island's left edge
  double y = 0;        // centre, from the island's top edge
  double diameter = 0;
  double opacity = 0;
};

// The mascot's place for a mode, page and island height. On the uploading
// page x is the start of the track.
Placement place(IslandMode mode, IslandView view, double islandHeight);

// x on the uploading page: from 36 to 484 points, easing out over the
// upload's duration (36 while there is no start time).
double uploadingX(const AppState& state, double now);

// The mascot's canvas is larger than the mascot.
inline double canvasSide(double diameter) { return diameter / 0.6; }
inline constexpr double particleOverhang = 40;

// The canvas frame for a mascot centred at (x, y) of a diameter: square on
// the uploading page, else taller by the particle overhang above it.
QRectF canvasFrame(IslandView view, double x, double y, double diameter);

// Whether the page shows a mascot at all in this mode.
bool isDrawn(IslandMode mode, IslandView view);

}  // namespace BotPlacement
