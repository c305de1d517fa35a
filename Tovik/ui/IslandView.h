#pragma once
// The 17 pages of the open island, held in AppState::view and carried as the
// object of "tovik.hookExpand".

#include <QMetaType>
#include <array>
#include <optional>
#include <string_view>

enum class IslandView {
  overview,
  empty,
  confused,
  upload,
  uploading,
  choose,
  mail,
  note,
  settings,
  greeting,
  nowPlaying,
  upNext,
  clipboard,
  teleprompter,
  agents,
  attention,
  update,
};

namespace IslandViews {
inline constexpr std::array<IslandView, 17> allCases{
    IslandView::overview,   IslandView::empty,      IslandView::confused,  IslandView::upload,
    IslandView::uploading,  IslandView::choose,     IslandView::mail,      IslandView::note,
    IslandView::settings,   IslandView::greeting,   IslandView::nowPlaying, IslandView::upNext,
    IslandView::clipboard,  IslandView::teleprompter, IslandView::agents,  IslandView::attention,
    IslandView::update,
};
std::string_view rawValue(IslandView view);
// Exact, case-sensitive; nothing for text that names no page.
std::optional<IslandView> fromRawValue(std::string_view text);

// The pages that light the home tab.
bool isHome(IslandView view);
// Pages on which a mouse-down starts no pull-to-close gesture.
bool staysOpenWithoutPointer(IslandView view);
}  // namespace IslandViews

Q_DECLARE_METATYPE(IslandView)
