#pragma once
// What the island's mascot is told each frame, and the rules that turn it
// into the engine's inputs. The island gathers the values from its store and
// the desktop services; the rules are pure so that each can be checked alone.

#include <QString>
#include <optional>

#include "BotState.h"
#include "EyeShape.h"
#include "Outfit.h"

struct BotHostInputs {
  // The agent team's lead state, a state the island forces, and the focused
  // task's state and colour (the colour only for an integration task).
  std::optional<BotState> codexState;
  std::optional<BotState> stateOverride;
  std::optional<BotState> focusState;
  std::optional<QString> integrationColor;

  // The island: whether it is open, which page it shows (any number that
  // changes with the page), and whether that page is the upload track or the
  // Team page.
  bool expanded = false;
  int page = 0;
  bool uploadingPage = false;
  bool teamPage = false;

  // Pointer direction, -1…1 each (lookY positive above the mascot).
  double lookX = 0, lookY = 0;

  bool fileDragOver = false;
  bool isDraggingBot = false;
  bool musicPlaying = false;
  std::optional<double> bpm;
  bool stressed = false;  // the computer is loaded or hot
  bool worried = false;   // the battery is low
  bool moodTired = false;  // the mood of the day is sleepy or tired
  std::optional<Outfit> outfit;
  bool focusMode = false;  // a do-not-disturb mode is on
  bool raining = false;    // weather shown and it rains
  bool updateHint = false;
  bool operator==(const BotHostInputs&) const = default;
};

namespace BotHostRules {

inline constexpr double maxFrameStep = 0.05;  // seconds
inline constexpr double defaultBpm = 104;

// The agent team's lead state, else the forced state, else the focused
// task's, else idle.
BotState displayedState(const BotHostInputs& in);
// The open island shows the Team page.
bool isCodexTeam(const BotHostInputs& in);
// The engine's step for a frame at `now` after one at `lastTime`.
double frameStep(double now, double lastTime);
bool vibing(const BotHostInputs& in, double morph);
std::optional<EyeShape> moodEye(const BotHostInputs& in, bool vibing);
bool wantsSleepMask(const BotHostInputs& in);
bool wantsUmbrella(const BotHostInputs& in);
double updateHint(const BotHostInputs& in);
double bpm(const BotHostInputs& in);
// The mascot's body colour: the integration task's, when no lead state shows
// and its colour parses.
std::optional<QColor> bodyColor(const BotHostInputs& in);
// How long the morph tween to `target` runs, in milliseconds.
double morphDuration(double target);

}  // namespace BotHostRules
