/*
 * Converts home tiles to and from their text names. An enumerator's value is its index into both
 * the name table and allCases, so all three must keep one order.
 */
#include "HomeWidget.h"

#include <algorithm>

namespace {
constexpr std::array<std::string_view, 8> names{"smart",     "clock",     "nowPlaying", "meeting",
                                                "shelf",     "clipboard", "battery",    "weather"};
}

std::string_view HomeWidgets::rawValue(HomeWidget widget) { return names[static_cast<size_t>(widget)]; }

std::optional<HomeWidget> HomeWidgets::fromRawValue(std::string_view text) {
  auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) return std::nullopt;
  return allCases[static_cast<size_t>(it - names.begin())];
}
