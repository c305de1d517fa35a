/*
 * Holds the layout of each island page in a compile-time table and derives the island's size from
 * mode and page. Rows pair a page with its layout so that their order can be checked during
 * compilation; lookups then use a plain array of layouts indexed by the enum value. A new page
 * needs a row at its own position and larger array sizes.
 */
#include "IslandConst.h"

namespace {

using V = IslandView;

// Rows in the order of IslandView's cases.
constexpr std::array<std::pair<IslandView, ViewLayout>, 17> rows{{
    {V::overview, {160, 54, std::nullopt, 46}},
    {V::empty, {160, 70, std::nullopt, 62}},
    {V::confused, {160, 76, std::nullopt, 66}},
    {V::upload, {160, 54, 96, 46}},
    {V::uploading, {160, 46, 110, 20}},
    {V::choose, {160, 54, 96, 46}},
    {V::mail, {246, 54, std::nullopt, 46}},
    {V::note, {160, 60, std::nullopt, 50}},
    {V::settings, {160, 54, std::nullopt, 46}},
    {V::greeting, {150, 260, 90, 0}},
    {V::nowPlaying, {160, 54, std::nullopt, 46}},
    {V::upNext, {160, 54, std::nullopt, 46}},
    {V::clipboard, {160, 54, std::nullopt, 46}},
    {V::teleprompter, {160, 54, std::nullopt, 0}},
    {V::agents, {160, 54, std::nullopt, 46}},
    {V::attention, {160, 54, std::nullopt, 46}},
    {V::update, {160, 54, std::nullopt, 46}},
}};

// Compares with allCases, so the check holds for lookups only while allCases itself follows the
// enum's order.
constexpr bool rowsInCaseOrder() {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].first != IslandViews::allCases[i]) return false;
  return true;
}
static_assert(rowsInCaseOrder(), "one layout row per page, in case order");

constexpr std::array<ViewLayout, 17> table() {
  std::array<ViewLayout, 17> out{};
  for (size_t i = 0; i < rows.size(); ++i) out[i] = rows[i].second;
  return out;
}
constexpr std::array<ViewLayout, 17> layouts = table();

}  // namespace

const ViewLayout& IslandConst::viewLayout(IslandView view) { return layouts[static_cast<size_t>(view)]; }

const std::array<ViewLayout, IslandViews::allCases.size()>& IslandConst::viewLayouts() { return layouts; }

// The page matters only when expanded; with nw 200 and nh 32, compact gives 292 by 32 on any page.
QSizeF islandTargetSize(IslandMode mode, IslandView view, double nw, double nh) {
  switch (mode) {
    case IslandMode::hidden: return {nw, nh};
    case IslandMode::compact: return {nw + IslandConst::compactExtraWidth, nh};
    case IslandMode::expanded: return {IslandConst::expandedWidth, IslandConst::viewLayout(view).height};
  }
  // Reached only by a value outside the three modes, which gets the hidden size.
  return {nw, nh};
}
