/*
 * Collects what the mascot's drawing needs to know about its surroundings into one BotHostInputs
 * value. gather() reads the app state directly, works out where the mascot sits to get its
 * direction of gaze, and asks the optional callbacks in IslandMascotSources for the rest. The
 * shared sources come with a desktop reader already set; a caller can pass its own set instead,
 * though the weather is still read from the shared store.
 */
#include "IslandMascotInputs.h"

#include <cmath>

#include "AppState.h"
#include "FocusStatus.h"
#include "IslandConst.h"
#include "MacMonitor.h"
#include "NowPlaying.h"
#include "OutfitStore.h"
#include "UpdateChecker.h"
#include "WeatherStore.h"

namespace {

constexpr double lookXScale = 260;  // points to the side for tanh(1)
constexpr double lookYScale = 200;

// The upload track the mascot rides, from its start over its length.
constexpr double uploadTrackStart = 36, uploadTrackLength = 448;

double islandWidth(const AppState& s) {
  switch (s.mode()) {
    case IslandMode::hidden: return s.notchWidth();
    case IslandMode::compact: return s.notchWidth() + IslandConst::compactExtraWidth;
    case IslandMode::expanded: return IslandConst::expandedWidth;
  }
  return s.notchWidth();
}

// Measured from the island's left edge. On the uploading page it follows the progress: 36 at 0,
// 260 at 0.5 and 484 at 1.
double mascotX(const AppState& s) {
  switch (s.mode()) {
    case IslandMode::hidden: return 46;
    case IslandMode::compact: return 22;
    case IslandMode::expanded:
      if (s.view() == IslandView::uploading) return uploadTrackStart + uploadTrackLength * s.uploadProgress();
      return IslandConst::viewLayout(s.view()).botX;
  }
  return 0;
}

double mascotY(const AppState& s) {
  const double H = islandTargetSize(s.mode(), s.view(), s.notchWidth(), s.notchHeight()).height();
  switch (s.mode()) {
    case IslandMode::hidden: return 16;
    case IslandMode::compact: return H / 2;
    case IslandMode::expanded: {
      const ViewLayout& layout = IslandConst::viewLayout(s.view());
      if (layout.botY) return *layout.botY;
      // Without a fixed botY the mascot is centred between 42 below the top and 10 above the
      // bottom: a height of 152 gives 92.
      return s.view() == IslandView::uploading ? 110 : 42 + (H - 52) / 2;
    }
  }
  return 0;
}

void readDesktop(BotHostInputs& in) {
  in.musicPlaying = NowPlaying::shared().isPlaying();
  in.bpm = NowPlaying::shared().bpm();
  in.stressed = MacMonitor::shared().stressed();
  in.worried = MacMonitor::shared().worried();
  in.outfit = OutfitStore::shared().current();
  in.focusMode = FocusStatus::shared().isFocused();
  in.updateHint = UpdateChecker::shared().hintActive();
}

}  // namespace

IslandMascotSources& IslandMascotSources::shared() {
  // The first two callbacks start empty, and gather() skips an empty one. The object is returned
  // by plain reference, so they can be filled in later for all users.
  static IslandMascotSources sources{{}, {}, readDesktop};
  return sources;
}

namespace IslandMascotInputs {

double lookX(const AppState& s) {
  // The island is centred on its screen, so this is the mascot's x from the screen's left edge;
  // mousePosition must be counted from there too. Screen 1440, hidden island 200 wide: 720 - 100 +
  // 46 = 666.
  const double centre = s.islandScreenFrame().width() / 2 - islandWidth(s) / 2 + mascotX(s);
  // tanh keeps the result between -1 and 1 and flattens far away: a pointer 260 to the right gives
  // about 0.76, one 520 away about 0.96.
  return std::tanh((s.mousePosition.x() - centre) / lookXScale);
}

// The sign is turned: a pointer with a larger y than the mascot gives a negative value.
double lookY(const AppState& s) { return -std::tanh((s.mousePosition.y() - mascotY(s)) / lookYScale); }

CodexPresentation::Surface surface(IslandMode mode, IslandView view) {
  if (mode == IslandMode::compact) return CodexPresentation::Surface::compact;
  if (mode == IslandMode::expanded && view == IslandView::agents) return CodexPresentation::Surface::teamPage;
  return CodexPresentation::Surface::other;
}

// Snow counts as dry here. Each condition is listed without a default, so a compiler can warn when
// a new one is not sorted.
bool isRainy(WeatherStore::Condition condition) {
  using C = WeatherStore::Condition;
  switch (condition) {
    case C::drizzle:
    case C::rain:
    case C::thunder: return true;
    case C::clear:
    case C::partlyCloudy:
    case C::cloudy:
    case C::fog:
    case C::snow: return false;
  }
  return false;
}

bool raining(bool weatherEnabled, const std::optional<WeatherStore::Weather>& weather) {
  return weatherEnabled && weather && isRainy(weather->condition);
}

BotHostInputs gather(const AppState& s, const IslandMascotSources& sources) {
  BotHostInputs in;
  // With no callback, or a null snapshot, codexState keeps its default.
  if (sources.codexSnapshot)
    if (const CodexSnapshot* snapshot = sources.codexSnapshot())
      in.codexState = CodexPresentation::leadState(*snapshot, surface(s.mode(), s.view()), s.stateOverride());
  in.stateOverride = s.stateOverride();
  if (auto task = s.focusTask()) {
    in.focusState = task->state;
    // The colour is taken only from an integration's task; otherwise the default stays.
    if (task->isIntegration) in.integrationColor = task->color;
  }
  in.expanded = s.mode() == IslandMode::expanded;
  in.page = int(s.view());
  in.uploadingPage = s.view() == IslandView::uploading;
  in.teamPage = s.view() == IslandView::agents;
  in.lookX = lookX(s);
  in.lookY = lookY(s);
  in.fileDragOver = s.fileDragOver();
  in.isDraggingBot = s.isDraggingBot();
  in.raining = raining(s.weatherEnabled(), WeatherStore::shared().weather());
  if (sources.moodTired) in.moodTired = sources.moodTired();
  // Runs last, so what it writes wins over fields filled above.
  if (sources.desktop) sources.desktop(in);
  return in;
}

}  // namespace IslandMascotInputs
