#pragma once
// The page switch of the open island: for a page value and the store, which
// view the page shows and with what, and the one place that makes that view
// (makePage). A page whose view is not built yet shows a placeholder naming
// it; building that page means replacing its line in makePage.
//
// The current-page flags are read from the store at each build, never from
// the page value: a page that is fading out while AppState::view already
// names the next one is no longer active.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "IslandView.h"

class AppState;
class ClipboardHistory;
class IslandPage;
class NotificationCenter;

namespace IslandViewContent {

// What each page value shows, in the order of IslandView.
enum class Content {
  overview,      // OverviewView: the home grid
  emptyState,    // EmptyStateView
  confused,      // ConfusedView
  upload,        // UploadView
  uploading,     // UploadingView
  choose,        // ChooseView
  mail,          // MailView
  note,          // NoteView
  settings,      // SettingsIslandView
  nothing,       // an empty content area (greeting; attention without a notice)
  nowPlaying,    // NowPlayingView
  upNext,        // UpNextView
  clipboard,     // ClipboardView
  teleprompter,  // TeleprompterIslandView
  agents,        // CodexTeamView
  attention,     // CodexAttentionContent for the store's notice
  update,        // UpdateCardView
};

// The uploading page's progress bar, in points.
struct UploadBar {
  double left = 26;
  double width = 448;
  double top = 65;
  bool operator==(const UploadBar&) const = default;
};

struct Build {
  Build(Content content = Content::nothing, bool active = false, double leadingPadding = 0,
        std::optional<UploadBar> bar = std::nullopt)
      : content(content), active(active), leadingPadding(leadingPadding), bar(bar) {}

  Content content;
  // Overview, now playing, teleprompter and agents: the store names this
  // page as the current one (see build()).
  bool active;
  // Space on the leading edge (the attention notice clears the mascot).
  double leadingPadding;
  std::optional<UploadBar> bar;  // the uploading page's
  bool operator==(const Build&) const = default;
};

// Now playing is active while AppState::view is nowPlaying, whatever the
// island's mode; the overview (its tiles' scrolling titles), teleprompter
// and agents only while the island is also expanded.
Build build(IslandView view, const AppState& state);

// The agents page's two callbacks: they write the store's plain fields,
// which the island controller reads, without publishing a change.
struct AgentsCallbacks {
  std::function<void(bool)> detailsHover;
  std::function<void(int64_t)> visibleCountChanged;
};
AgentsCallbacks agentsCallbacks(AppState& state);

// What the pages are made with.
struct Services {
  AppState& state;
  NotificationCenter& notifications;
  std::function<double()> now;  // the container's clock, seconds
  ClipboardHistory* clipboardHistory = nullptr;  // none: the app's
};

// The view of one page: the one place that maps a page to its view.
std::unique_ptr<IslandPage> makePage(IslandView view, const Build& build, const Services& services);

}  // namespace IslandViewContent
