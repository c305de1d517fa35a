/*
 * Decides what each island view shows and makes the page for it, in two steps. The first maps a
 * view and the app's state to a small description: the content, whether it is active, and its
 * padding or bar. The second turns that description into a new page that the caller owns, wiring
 * it to the shared stores, clocks and callbacks it needs. The check for attention happens in the
 * first step only, so the second relies on the description being current.
 */
#include "IslandViewContent.h"

#include "AppState.h"
#include "ApplicationIcons.h"
#include "AttentionPage.h"
#include "BatteryMonitor.h"
#include "CalendarStore.h"
#include "ChooseView.h"
#include "ClipboardView.h"
#include "CodexTeam.h"
#include "FileDropHandler.h"
#include "FileReveal.h"
#include "HomeGridView.h"
#include "IslandRuntimeActivity.h"
#include "MailView.h"
#include "NoteView.h"
#include "NowPlaying.h"
#include "NowPlayingView.h"
#include "PlaceholderPage.h"
#include "QtScheduler.h"
#include "SettingsIslandView.h"
#include "ShelfFile.h"
#include "ShelfStore.h"
#include "SoundEngine.h"
#include "StatusPages.h"
#include "TeamPage.h"
#include "TeleprompterIslandView.h"
#include "UpdateCardView.h"
#include "UpNextView.h"
#include "UpdateChecker.h"
#include "UploadView.h"
#include "UploadingView.h"
#include "WallClock.h"
#include "WeatherStore.h"

namespace {


// The page for the greeting, and for attention when the state holds none: it draws nothing, so
// callers still get a page rather than null.
class NothingPage : public IslandPage {
 public:
  void paint(QPainter&, double) override {}
};

void reveal(const QUrl& file) { FileReveal::show(file); }

void playSound(const QString& name) { SoundEngine::shared().play(name); }

// Stands in for content without a page of its own, told the view's name, its number and how many
// views there are. The length goes along with the characters because a string_view need not end in
// a null.
std::unique_ptr<IslandPage> placeholder(IslandView view) {
  const std::string_view name = IslandViews::rawValue(view);
  return std::make_unique<PlaceholderPage>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                                           static_cast<int>(view), static_cast<int>(IslandViews::allCases.size()));
}

}  // namespace

// `view` is the view asked about and may differ from the one the state is on; the active flag is
// set only where they agree. Asking for the overview while the island is expanded on settings
// gives the overview content, inactive.
IslandViewContent::Build IslandViewContent::build(IslandView view, const AppState& state) {
  const bool expanded = state.mode() == IslandMode::expanded;
  const IslandView current = state.view();
  switch (view) {
    case IslandView::overview: return Build(Content::overview, expanded && current == IslandView::overview);
    case IslandView::empty: return Build(Content::emptyState);
    case IslandView::confused: return Build(Content::confused);
    case IslandView::upload: return Build(Content::upload);
    case IslandView::uploading: return Build(Content::uploading, false, 0, UploadBar{});
    case IslandView::choose: return Build(Content::choose);
    case IslandView::mail: return Build(Content::mail);
    case IslandView::note: return Build(Content::note);
    case IslandView::settings: return Build(Content::settings);
    case IslandView::greeting: return Build(Content::nothing);
    // Unlike the other views that can be active, this one does not need the island expanded, so it
    // is active in compact mode too.
    case IslandView::nowPlaying: return Build(Content::nowPlaying, current == IslandView::nowPlaying);
    case IslandView::upNext: return Build(Content::upNext);
    case IslandView::clipboard: return Build(Content::clipboard);
    case IslandView::teleprompter: return Build(Content::teleprompter, expanded && current == IslandView::teleprompter);
    case IslandView::agents: return Build(Content::agents, expanded && current == IslandView::agents);
    case IslandView::attention:
      // Without attention to show, the view falls back to the empty page; otherwise 78 travels
      // along as the leading padding that makePage hands to the page.
      if (!state.codexAttention()) return Build(Content::nothing);
      return Build(Content::attention, false, 78);
    case IslandView::update: return Build(Content::update);
  }
  return {};
}

IslandViewContent::AgentsCallbacks IslandViewContent::agentsCallbacks(AppState& state) {
  // Both callbacks hold the state by reference, so it must outlive whoever keeps them.
  return {[&state](bool hovered) { state.codexDetailsHovered = hovered; },
          [&state](int64_t count) { state.codexVisibleWorkerCount = count; }};
}

// The content alone decides the page; `view` matters just for the placeholder at the end.
std::unique_ptr<IslandPage> IslandViewContent::makePage(IslandView view, const Build& build,
                                                        const Services& services) {
  switch (build.content) {
    case Content::emptyState: return EmptyStateView();
    case Content::confused: return ConfusedView();
    case Content::note: return std::make_unique<NoteView>(services.state);
    case Content::settings:
      return std::make_unique<SettingsIslandView>(services.state, services.notifications, services.now);
    case Content::nothing: return std::make_unique<NothingPage>();
    case Content::clipboard:
      return std::make_unique<ClipboardView>(
          services.state,
          services.clipboardHistory ? *services.clipboardHistory : ClipboardHistory::shared(),
          ClipboardView::Services{.notifications = &services.notifications,
                                  .playSound = playSound,
                                  .wallClock = wallClockNow,
                                  .appIcon = [](const QString& windowClass) {
                                    return ApplicationIcons::shared().icon(windowClass);
                                  },
                                  .now = services.now});
    case Content::attention:
      return std::make_unique<AttentionPage>(services.state, CodexTeam::installed(), build.leadingPadding);
    case Content::teleprompter: return std::make_unique<TeleprompterIslandView>(services.state.teleprompter);
    case Content::update: return std::make_unique<UpdateCardView>(UpdateChecker::shared());
    case Content::nowPlaying: {
      auto page = std::make_unique<NowPlayingView>(NowPlaying::shared(), services.now);
      // The active flag is passed on here alone; for the other contents this function leaves it
      // unread.
      page->setActive(build.active);
      return page;
    }
    case Content::overview:
      return std::make_unique<HomeGridView>(
          HomeTile::Sources{services.state, services.notifications, CalendarStore::shared(), NowPlaying::shared(),
                            BatteryMonitor::shared(), WeatherStore::shared(), QLocale()},
          wallClockNow, services.now);
    case Content::upload:
      // The drop callback captures the state itself, not `services`, which may be gone by the time
      // files are dropped. The shelf folder is looked up at each drop.
      return std::make_unique<UploadView>(
          services.state, ShelfStore::shared(),
          [&state = services.state](const QList<QUrl>& urls) {
            FileDropHandler::handle(urls, state, ShelfFileStorage{ShelfStore::folder()});
          },
          ShelfView::Services{reveal, [](const QUrl& url) { ShelfFile::startDrag(url); }});
    case Content::uploading: {
      // A description without a bar gets the default one.
      const UploadBar bar = build.bar.value_or(UploadBar{});
      return std::make_unique<UploadingView>(services.state, IslandRuntimeActivity::shared(), bar.left, bar.width,
                                             bar.top);
    }
    case Content::choose: return std::make_unique<ChooseView>(services.state, reveal);
    case Content::mail:
      return std::make_unique<MailView>(services.state,
                                        MailView::Services{services.notifications, QtScheduler::shared(),
                                                           MailHandoff::Services{QtScheduler::shared()}, playSound});
    case Content::upNext:
      // The clock in `services` is called here, so the page gets the time of its making, where the
      // settings page, for one, is handed the clock itself.
      return std::make_unique<UpNextView>(CalendarStore::shared(), wallClockNow,
                                          services.now());
    case Content::agents: return std::make_unique<TeamPage>(services.state, CodexTeam::installed());
  }
  return placeholder(view);
}
