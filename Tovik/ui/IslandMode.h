#pragma once
// The island's size state, held in AppState::mode.

#include <QMetaType>
#include <array>
#include <optional>
#include <string_view>

enum class IslandMode {
  hidden,    // the notch's size; only before the first state-machine transition
  compact,   // at rest: the notch widened by 92 points
  expanded,  // open on a page: 520 points wide, the page's height
};

namespace IslandModes {
inline constexpr std::array<IslandMode, 3> allCases{IslandMode::hidden, IslandMode::compact, IslandMode::expanded};
std::string_view rawValue(IslandMode mode);
std::optional<IslandMode> fromRawValue(std::string_view text);
}  // namespace IslandModes

Q_DECLARE_METATYPE(IslandMode)
