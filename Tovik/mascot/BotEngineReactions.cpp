// The mascot engine's scripted reactions: state and badge changes, clicks,
// the swallowed file, the greeting wave, the dance move.

#include <numbers>

#include "BotEngine.h"
#include "NotificationName.h"

namespace {

using E = TweenKey;
const auto& outCubic = BotEase::outCubic;
const auto& inOutCubic = BotEase::inOutCubic;
const auto& outBack = BotEase::outBack;

constexpr double clickWindow = 1.7;  // seconds in which clicks add up

}  // namespace

// Repeating the current state does nothing unless forced, in which case the reaction plays again.
// `state` and `cfg` are replaced first because the reaction and the per-frame steps read them.
void BotEngine::setState(BotState newState, bool force) {
  if (newState == state && !force) return;
  const BotState old = state;
  state = newState;
  cfg = BotStates::cfg(newState);
  const QColor c = cfg.color.toRgb();
  // Only the target colour changes here; update() eases `col` towards it, so the body fades to the
  // new colour.
  colT = {c.redF(), c.greenF(), c.blueF()};
  // A locked property belongs to a running tween, so its value is left alone. For the tilt,
  // stepLean() picks up `cfg.tilt` again on the next frame anyway.
  if (!locked(QStringLiteral("tint"))) tint = cfg.tint;
  if (!locked(QStringLiteral("tilt"))) tgTilt = cfg.tilt;
  setBadge(cfg.badge);
  reactToNewState(old);
}

void BotEngine::reactToNewState(BotState old) {
  switch (state) {
    case BotState::approval:  // a hop
      animate(QStringLiteral("oy"), {E{-0.2, 150, outCubic}, E{0, 300, outBack}});
      break;
    case BotState::question:
      blink();
      break;
    case BotState::error:  // a shake
      // The swings shrink and the last key is 0, which matters because stepSmoothing() does not
      // bring `ox` back.
      animate(QStringLiteral("ox"),
              {E{0.08, 50, outCubic}, E{-0.08, 70, inOutCubic}, E{0.05, 70, inOutCubic}, E{0, 90, outCubic}});
      break;
    case BotState::finished:
      doRoll(950, 1);
      later(0.5, [](BotEngine& engine) { engine.emitParticles(Particle::ParticleType::spark, 5); });
      break;
    case BotState::dizzy:
      doRoll(1300, 2);
      break;
    default:
      // A forced idle-to-idle change stays quiet; waking from sleeping to idle, for example,
      // blinks.
      if (!(old == BotState::idle && state == BotState::idle)) blink();
      break;
  }
}

// Use whole turns: the angle runs to turns * 2π and is then reset to 0, which looks the same only
// after complete turns. With 1.5 the head would jump by half a turn at the end.
void BotEngine::doRoll(double durationMs, double turns) {
  roll = 0;
  // The completion lives in the engine's own tween, so it never outlives it.
  animate(QStringLiteral("roll"), {E{turns * 2 * std::numbers::pi, durationMs, inOutCubic}}, [this] { roll = 0; });
}

// `badgeKey` holds the latest request while `badge` holds what is shown, and they differ until the
// swap. Comparing against the request keeps a repeated call from restarting the animation.
void BotEngine::setBadge(const std::optional<BadgeType>& requested) {
  const QString key = BadgeTypes::badgeString(requested);
  if (key == badgeKey) return;
  badgeKey = key;
  const int token = ++badgeToken;
  animate(QStringLiteral("badgeS"), {E{0, 90, inOutCubic}});  // the old badge shrinks
  // The wait is just longer than the 90 ms shrink, so the swap happens while the badge is at size
  // 0. If B is requested 50 ms after A, A's callback finds a newer token and leaves the swap to
  // B's.
  later(0.1, [token, requested](BotEngine& engine) {
    if (engine.badgeToken != token) return;  // a newer request won
    engine.badge = requested;
    // Without a new badge the scale simply stays at 0.
    if (requested) engine.animate(QStringLiteral("badgeS"), {E{1, 280, outBack}});
  });
}

void BotEngine::slap() {
  interruptGreet();
  if (state == BotState::dizzy) return;
  const double t = now();
  // Clicks at 0, 1 and 2 s count as two at the last one: the cutoff is then 0.3 s, so the first is
  // dropped. A click exactly 1.7 s old is dropped too.
  std::erase_if(slapTimes, [t](double at) { return !(at > t - clickWindow); });
  if (vibing) {
    // Clicks made while dancing must not count towards dizziness once the music stops.
    slapTimes.clear();
    danceMove();
    return;
  }
  slapTimes.push_back(t);
  squash();
  if (slapTimes.size() == 1)
    pet(t);
  else if (slapTimes.size() == 2)
    smack(t);
  else {
    play(BotSound::slap);
    // Emptying the list makes the next click a first one again. The dizzy state is not set here,
    // only announced by the notification.
    slapTimes.clear();
    post(NotificationName::botDizzy);
  }
}

void BotEngine::pet(double t) {
  post(NotificationName::tovikPetted);
  play(BotSound::love);
  showEyes(EyeShape::happy, t + 1.2);
  animate(QStringLiteral("blush"), {E{0.6, 200, outCubic}, E{0, 600, inOutCubic}});
  emitParticles(Particle::ParticleType::heart, 2);
}

void BotEngine::smack(double t) {
  play(BotSound::slap);
  showEyes(EyeShape::line, t + 0.8);
  later(0.06, [](BotEngine& engine) { engine.play(BotSound::annoyed); });
}

void BotEngine::squash() {
  // `sy` and `sx` use matching key lengths and move in opposite directions, so one widens while
  // the other shrinks and both settle after 370 ms.
  animate(QStringLiteral("sy"), {E{0.78, 70, outCubic}, E{1.1, 130, outCubic}, E{1, 170, inOutCubic}});
  animate(QStringLiteral("sx"), {E{1.16, 70, outCubic}, E{0.95, 130, outCubic}, E{1, 170, inOutCubic}});
}

void BotEngine::gulp() {
  // stepSlot() springs the slot towards this target. It closes again after 0.46 s, when chewing
  // starts, and chewing stops 0.8 s later, 1.26 s after the gulp began.
  slotHTarget = 0.42;
  animate(QStringLiteral("sy"), {E{0.78, 80, outCubic}, E{1.18, 130, outCubic}, E{1, 220, outBack}});
  animate(QStringLiteral("sx"), {E{1.28, 80, outCubic}, E{0.92, 130, outCubic}, E{1, 220, outBack}});
  blink();
  later(0.46, [](BotEngine& engine) {
    engine.slotHTarget = 0;
    engine.isChewing = true;
    engine.later(0.8, [](BotEngine& chewer) { chewer.isChewing = false; });
  });
}

// The steps are queued up front, and `greetToken` is what cancels them: a new greeting or
// interruptGreet() raises it, and pending steps then do nothing. stepLean() sways the head between
// `waveStart` and `waveUntil`.
void BotEngine::greet() {
  const int token = ++greetToken;
  const double t = now();
  waveStart = t + 0.45;
  waveUntil = t + 1.55;
  showEyes(EyeShape::happy, t + 2);
  animate(QStringLiteral("oy"), {E{-0.06, 220, outCubic}, E{0, 220, outBack}});
  const auto step = [this, token](double at, std::function<void(BotEngine&)> work) {
    later(at, [token, work = std::move(work)](BotEngine& engine) {
      if (engine.greetToken == token) work(engine);
    });
  };
  step(0.25, [](BotEngine& engine) {  // the hand rises
    engine.animate(QStringLiteral("hands"), {E{1, 280, outCubic}});
    engine.animate(QStringLiteral("sy"), {E{0.95, 100, outCubic}, E{1, 260, outBack}});
    engine.animate(QStringLiteral("sx"), {E{1.04, 100, outCubic}, E{1, 260, outBack}});
    engine.play(BotSound::greet);
  });
  step(0.55, [](BotEngine& engine) { engine.blink(); });
  step(1.5, [](BotEngine& engine) { engine.blink(); });
  step(1.55, [](BotEngine& engine) {
    engine.waveUntil = 0;
    engine.animate(QStringLiteral("hands"), {E{0, 200, inOutCubic}});
  });
  step(1.75, [](BotEngine& engine) { engine.showEyes(EyeShape::happy, engine.now() + 0.3); });
}

void BotEngine::interruptGreet() {
  // The two tests cover different parts of a greeting: the time before the hands rise, when only
  // `waveUntil` tells, and the time after the wave, while the hands are still sinking.
  if (!(hands > 0.01 || now() < waveUntil)) return;
  ++greetToken;
  waveStart = waveUntil = 0;
  animate(QStringLiteral("hands"), {E{0, 150, inOutCubic}});
}

void BotEngine::danceMove() {
  // While these tweens hold their locks, stepDance() leaves `oy` alone and stepSmoothing() leaves
  // the tilt alone, so the move is not overwritten by the regular beat.
  animate(QStringLiteral("oy"),
          {E{-0.24, 130, outCubic}, E{0, 150, inOutCubic}, E{-0.16, 120, outCubic}, E{0, 220, outBack}});
  animate(QStringLiteral("tilt"), {E{0.18, 120, outCubic}, E{-0.18, 200, inOutCubic}, E{0, 220, outBack}});
  emitParticles(Particle::ParticleType::note, 3);
  play(BotSound::pop);
}
