#pragma once
// The kinds of home tile; the type of AppState's homeTile1 and homeTile2.

#include <array>
#include <optional>
#include <string_view>

enum class HomeWidget { smart, clock, nowPlaying, meeting, shelf, clipboard, battery, weather };

namespace HomeWidgets {
inline constexpr std::array<HomeWidget, 8> allCases{HomeWidget::smart,   HomeWidget::clock,    HomeWidget::nowPlaying,
                                                    HomeWidget::meeting, HomeWidget::shelf,    HomeWidget::clipboard,
                                                    HomeWidget::battery, HomeWidget::weather};
std::string_view rawValue(HomeWidget widget);
// Exact, case-sensitive; nothing for text that names no tile.
std::optional<HomeWidget> fromRawValue(std::string_view text);
}  // namespace HomeWidgets
