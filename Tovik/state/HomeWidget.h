#pragma once
// The kinds of home tile; the type of AppState's homeTile1 and homeTile2. The
// Smart kind is no tile of its own: it is a rule that picks another kind from
// what is happening now (resolveSmart, resolve).

#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

enum class HomeWidget { smart, clock, nowPlaying, meeting, shelf, clipboard, battery, weather };

namespace HomeWidgets {
// The order of the tile menu and the settings' picker.
inline constexpr std::array<HomeWidget, 8> allCases{HomeWidget::smart,   HomeWidget::clock,    HomeWidget::nowPlaying,
                                                    HomeWidget::meeting, HomeWidget::shelf,    HomeWidget::clipboard,
                                                    HomeWidget::battery, HomeWidget::weather};
std::string_view rawValue(HomeWidget widget);
// Exact, case-sensitive; nothing for text that names no tile.
std::optional<HomeWidget> fromRawValue(std::string_view text);

// The display name ("Next meeting") and the symbol name ("calendar").
const QString& title(HomeWidget widget);
const QString& symbol(HomeWidget widget);

// What the Smart rule looks at.
struct Context {
  bool meetingSoon = false;
  bool musicPlaying = false;
  bool hasBattery = false;
};

// A meeting counts as soon from 600 seconds before its start on, also once
// it has begun, while it is still the next meeting.
inline constexpr double meetingSoonSeconds = 600;
bool isMeetingSoon(double secondsUntilStart);

// The kind a Smart tile shows: a soon meeting, then music, then the
// battery, then the clock and the meeting, the first that is not `avoiding`.
// Never smart.
HomeWidget resolveSmart(std::optional<HomeWidget> avoiding, const Context& context);
// The kinds the two tiles show. The first Smart tile avoids the second
// tile's fixed kind; the second avoids what the first shows, so two Smart
// tiles never show the same kind. Fixed kinds are kept as they are.
std::pair<HomeWidget, HomeWidget> resolve(HomeWidget first, HomeWidget second, const Context& context);
}  // namespace HomeWidgets
