#pragma once
// The pure rules that choose the island's screen and measure its notch.

#include <QSizeF>
#include <optional>
#include <vector>

#include "IslandDisplaySnapshot.h"

namespace IslandDisplayGeometry {

// The notch size used where a screen reports none.
inline constexpr double fallbackNotchWidth = 184;
inline constexpr double fallbackNotchHeight = 32;

// Among the screens with a finite, non-empty frame (in listed order): the
// first with a camera housing, else the first main one, else the first one;
// none when no screen qualifies.
std::optional<IslandDisplaySnapshot> select(const std::vector<IslandDisplaySnapshot>& screens);

// The housing's height (a finite safe top inset below the frame height) and,
// when both side strips are reported and leave a sensible gap, its width;
// the fallback for what cannot be measured.
QSizeF notchSize(const IslandDisplaySnapshot& screen, QSizeF fallback);

}  // namespace IslandDisplayGeometry
