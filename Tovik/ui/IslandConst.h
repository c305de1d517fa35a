#pragma once
// The page layout table and the island's target size: the one place for the
// island's open heights and the mascot's place on each page.

#include <QSizeF>
#include <array>
#include <optional>

#include "IslandMode.h"
#include "IslandView.h"

struct ViewLayout {
  double height = 160;  // open height on this page; the width is always 520
  double botX = 54;     // mascot centre from the island's left edge
  // Mascot centre from the island's top edge; absent: centred in the content
  // area, halfway between 42 points below the top and 10 above the bottom.
  std::optional<double> botY;
  double botDiameter = 46;  // 0: no island mascot on this page

  // botY, or the content area's centre when it is absent.
  double resolvedBotY() const { return botY ? *botY : (height - 52) / 2 + 42; }

  bool operator==(const ViewLayout&) const = default;
};

namespace IslandConst {
inline constexpr double expandedWidth = 520;
inline constexpr double compactExtraWidth = 92;

// One row per page; a lookup never misses.
const ViewLayout& viewLayout(IslandView view);
const std::array<ViewLayout, IslandViews::allCases.size()>& viewLayouts();
}  // namespace IslandConst

// hidden: the notch; compact: the notch widened by 92; expanded: 520 by the
// page's height.
QSizeF islandTargetSize(IslandMode mode, IslandView view, double nw, double nh);
