/*
 * Describes each tile kind by one row of a static table and turns Smart tiles into concrete kinds.
 * Lookups by kind index the table with the enum value; the lookup by text scans it and maps the
 * row's position back through allCases. The enum, the table and allCases must therefore keep the
 * same order. resolve settles a pair of tiles and calls resolveSmart for a Smart one.
 */
#include "HomeWidget.h"

#include <algorithm>
#include <vector>

namespace {

struct Kind {
  std::string_view raw;
  QString title;
  QString symbol;
};

// One row per kind, in the order of HomeWidget.
const std::array<Kind, 8>& kinds() {
  static const std::array<Kind, 8> table{{
      {"smart", QStringLiteral("Smart"), QStringLiteral("sparkles")},
      {"clock", QStringLiteral("Clock"), QStringLiteral("clock")},
      {"nowPlaying", QStringLiteral("Now playing"), QStringLiteral("music.note")},
      {"meeting", QStringLiteral("Next meeting"), QStringLiteral("calendar")},
      {"shelf", QStringLiteral("Shelf"), QStringLiteral("tray")},
      {"clipboard", QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard")},
      {"battery", QStringLiteral("Battery"), QStringLiteral("battery.75")},
      {"weather", QStringLiteral("Weather"), QStringLiteral("cloud.sun")},
  }};
  return table;
}

const Kind& kind(HomeWidget widget) { return kinds()[static_cast<size_t>(widget)]; }

}  // namespace

std::string_view HomeWidgets::rawValue(HomeWidget widget) { return kind(widget).raw; }

std::optional<HomeWidget> HomeWidgets::fromRawValue(std::string_view text) {
  const auto& table = kinds();
  auto it = std::find_if(table.begin(), table.end(), [&](const Kind& k) { return k.raw == text; });
  if (it == table.end()) return std::nullopt;
  return allCases[static_cast<size_t>(it - table.begin())];
}

const QString& HomeWidgets::title(HomeWidget widget) { return kind(widget).title; }

const QString& HomeWidgets::symbol(HomeWidget widget) { return kind(widget).symbol; }

bool HomeWidgets::isMeetingSoon(double secondsUntilStart) { return secondsUntilStart < meetingSoonSeconds; }

HomeWidget HomeWidgets::resolveSmart(std::optional<HomeWidget> avoiding, const Context& context) {
  std::vector<HomeWidget> candidates;
  if (context.meetingSoon) candidates.push_back(HomeWidget::meeting);
  if (context.musicPlaying) candidates.push_back(HomeWidget::nowPlaying);
  if (context.hasBattery) candidates.push_back(HomeWidget::battery);
  candidates.push_back(HomeWidget::clock);
  // Meeting ends the list even when none is soon, so that a kind remains when the clock is the one
  // to avoid. With clock and meeting both listed, the loop always finds a candidate.
  candidates.push_back(HomeWidget::meeting);
  for (HomeWidget candidate : candidates)
    if (candidate != avoiding) return candidate;
  return HomeWidget::clock;
}

std::pair<HomeWidget, HomeWidget> HomeWidgets::resolve(HomeWidget first, HomeWidget second, const Context& context) {
  // A Smart neighbour has no kind to avoid yet and counts as nothing. With two Smart tiles, music
  // playing, a battery and no soon meeting, left becomes nowPlaying and right, avoiding that,
  // battery.
  const auto fixed = [](HomeWidget w) { return w == HomeWidget::smart ? std::nullopt : std::optional(w); };
  const HomeWidget left = first == HomeWidget::smart ? resolveSmart(fixed(second), context) : first;
  const HomeWidget right = second == HomeWidget::smart ? resolveSmart(left, context) : second;
  return {left, right};
}
