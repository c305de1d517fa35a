/*
 * Computes the mascot's centre, size, opacity and canvas from fixed numbers and the page table.
 */
#include "BotPlacement.h"

#include <algorithm>

#include "AppState.h"
#include "IslandConst.h"

namespace BotPlacement {

Placement place(IslandMode mode, IslandView view, double islandHeight) {
  switch (mode) {
    case IslandMode::hidden: return {46, 16, 6, 0};
    case IslandMode::compact: return {22, islandHeight / 2, 20, 1};
    case IslandMode::expanded: {
      const ViewLayout& row = IslandConst::viewLayout(view);
      // Without a botY of its own, a page centres the mascot between 42 points at the top and 10
      // at the bottom: height 200 gives 74 + 42 = 116.
      const double y = row.botY ? *row.botY : (view == IslandView::uploading ? 110 : (islandHeight - 42 - 10) / 2 + 42);
      const double x = view == IslandView::uploading ? 36 : row.botX;
      return {x, y, row.botDiameter, 1};
    }
  }
  return {};
}

double uploadingX(const AppState& state, double now) {
  const double elapsed = state.uploadStartTime ? now - *state.uploadStartTime : 0;
  const double p = state.uploadDuration > 0 ? std::clamp(elapsed / state.uploadDuration, 0.0, 1.0) : 1.0;
  // Half the duration gives 0.5 * 1.5 = 0.75 of the track, so x = 372.
  return 36 + 448 * p * (2 - p);
}

QRectF canvasFrame(IslandView view, double x, double y, double diameter) {
  const double s = canvasSide(diameter);
  if (view == IslandView::uploading) return {x - s / 2, y - s / 2, s, s};
  // The bottom edge stays at y + s / 2; all the overhang goes above.
  return {x - s / 2, y - 20 - (s + particleOverhang) / 2, s, s + particleOverhang};
}

bool isDrawn(IslandMode mode, IslandView view) {
  return !(mode == IslandMode::expanded && view == IslandView::teleprompter);
}

}  // namespace BotPlacement
