// The mascot engine's one-shot emotes.

#include <algorithm>

#include "BotEngine.h"

namespace {

using E = TweenKey;
const auto& linear = BotEase::linear;
const auto& outCubic = BotEase::outCubic;
const auto& inOutCubic = BotEase::inOutCubic;
const auto& outBack = BotEase::outBack;

// Milliseconds a value is held between its rise and fall; a short emote
// holds for none rather than locking its property for good.
double holdMs(double duration, double rampSeconds) { return std::max(0.0, (duration - rampSeconds) * 1000); }

}  // namespace

// Each case overrides the eyes until `until` and starts tweens whose last key returns the property
// to its resting value, so nothing has to be undone when the emote ends. The duration is in
// seconds, key lengths are in milliseconds, and the third argument has no effect.
void BotEngine::triggerEmote(BotEmote emote, double duration, bool /*silent*/) {
  const double t = now();
  const double until = t + duration;
  switch (emote) {
    case BotEmote::love:
      showEyes(EyeShape::heart, until);
      // The middle key repeats the target to hold it. A duration of 2 gives 300 + 1400 + 300 ms,
      // ending together with the eyes; a duration of 0.4 gives a hold of 0, and the ramps still
      // take their 600 ms.
      animate(QStringLiteral("blush"), {E{1, 300, outCubic}, E{1, holdMs(duration, 0.6), linear}, E{0, 300, inOutCubic}});
      emitParticles(Particle::ParticleType::heart, 4);
      animate(QStringLiteral("oy"), {E{-0.1, 160, outCubic}, E{0, 300, outBack}});
      break;
    case BotEmote::surprised:
      showEyes(EyeShape::dot, until);
      animate(QStringLiteral("oy"), {E{-0.3, 140, outCubic}, E{0, 380, outBack}});
      animate(QStringLiteral("es"), {E{1.25, 120, outCubic}, E{1, 500, inOutCubic}});
      break;
    case BotEmote::proud: {
      showEyes(EyeShape::star, until);
      emitParticles(Particle::ParticleType::star, 5);
      const double hold = holdMs(duration, 0.5);
      animate(QStringLiteral("tilt"), {E{-0.14, 220, outCubic}, E{-0.14, hold, linear}, E{0, 280, inOutCubic}});
      // Shares the tilt's hold, but its ramps add up to 550 ms instead of 500, so it settles 50 ms
      // later.
      animate(QStringLiteral("blush"), {E{0.7, 250, outCubic}, E{0.7, hold, linear}, E{0, 300, inOutCubic}});
      break;
    }
    case BotEmote::wink:
      showEyes(EyeShape::wink, until);
      animate(QStringLiteral("tilt"), {E{0.12, 160, outCubic}, E{0.12, holdMs(duration, 0.4), linear}, E{0, 240, inOutCubic}});
      break;
    case BotEmote::yawn:
      showEyes(EyeShape::tired, until);
      animate(QStringLiteral("sy"), {E{1.12, 500, inOutCubic}, E{1, 500, inOutCubic}});
      animate(QStringLiteral("sx"), {E{0.94, 500, inOutCubic}, E{1, 500, inOutCubic}});
      // The closed eyes reuse the same `until`, so they take over part of the yawn's time rather
      // than extending it.
      later(0.7, [until](BotEngine& engine) {
        engine.showEyes(EyeShape::closed, until);
        engine.emitParticles(Particle::ParticleType::z, 2);
      });
      break;
    case BotEmote::happy:
      showEyes(EyeShape::happy, until);
      animate(QStringLiteral("blush"), {E{0.6, 200, outCubic}, E{0, 600, inOutCubic}});
      break;
    case BotEmote::annoyed:  // always briefly, whatever the duration
      showEyes(EyeShape::line, t + 0.8);
      later(0.06, [](BotEngine& engine) { engine.play(BotSound::annoyed); });
      break;
  }
}
