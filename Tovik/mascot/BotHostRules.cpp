/*
 * Turns one snapshot of inputs into what the mascot shows, keeping nothing between calls. Sleep
 * mask, umbrella, update hint and vibing all ask displayedState for idle, so a busier state drops
 * them together.
 */
#include "BotHostRules.h"

#include <algorithm>

#include "BotColor.h"

namespace BotHostRules {

BotState displayedState(const BotHostInputs& in) {
  if (in.codexState) return *in.codexState;
  if (in.stateOverride) return *in.stateOverride;
  return in.focusState.value_or(BotState::idle);
}

bool isCodexTeam(const BotHostInputs& in) { return in.expanded && in.teamPage; }

// A clock that steps back gives 0, and a long gap is cut: 0.2 s between frames advances only 0.05.
double frameStep(double now, double lastTime) { return std::clamp(now - lastTime, 0.0, maxFrameStep); }

bool vibing(const BotHostInputs& in, double morph) {
  return !isCodexTeam(in) && !in.codexState && in.musicPlaying && !in.stateOverride &&
         displayedState(in) == BotState::idle && morph < 0.05 && !in.isDraggingBot;
}

// The order decides: vibing hides worry and stress, and worry beats tiredness.
std::optional<EyeShape> moodEye(const BotHostInputs& in, bool vibing) {
  if (isCodexTeam(in)) return EyeShape::pill;
  if (vibing) return std::nullopt;
  if (in.worried) return EyeShape::wide;
  if (in.stressed || in.moodTired) return EyeShape::tired;
  return std::nullopt;
}

bool wantsSleepMask(const BotHostInputs& in) {
  return !isCodexTeam(in) && in.focusMode && displayedState(in) == BotState::idle;
}

bool wantsUmbrella(const BotHostInputs& in) {
  return !isCodexTeam(in) && in.raining && displayedState(in) == BotState::idle;
}

// A lead state blocks the hint even when it is idle, which displayedState alone would let through.
double updateHint(const BotHostInputs& in) {
  return in.updateHint && !in.codexState && displayedState(in) == BotState::idle ? 1 : 0;
}

double bpm(const BotHostInputs& in) { return in.bpm.value_or(defaultBpm); }

std::optional<QColor> bodyColor(const BotHostInputs& in) {
  if (in.codexState || !in.integrationColor) return std::nullopt;
  return cgColorFromHex(*in.integrationColor);
}

double morphDuration(double target) { return target > 0.5 ? 550 : 650; }

}  // namespace BotHostRules
