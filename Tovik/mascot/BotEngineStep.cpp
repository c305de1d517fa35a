// The per-frame step of the mascot engine.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "BotEngine.h"

namespace {

constexpr double defaultBpm = 104;

// Moves `x` toward `target` so that the share `k` of the gap remains after
// one second, whatever the frame rate.
void smooth(double& x, double target, double k, double dt) { x += (target - x) * (1 - std::pow(k, dt)); }

// Progress of a key; one with no positive finite length is over at once.
double progress(const TweenKey& key, double elapsedMs) {
  // Written as a negation so that NaN also counts as finished. It is what lets a zero-length hold
  // pass on to its next key instead of dividing by zero.
  if (!(key.duration > 0) || !std::isfinite(key.duration)) return 1;
  return std::clamp(elapsedMs / key.duration, 0.0, 1.0);
}

}  // namespace

// Dances at half the music's tempo, folded by octaves: 200 becomes 100, then 50; 60 becomes 30,
// then 60. A tempo of 0 falls back to 52.
double BotEngine::danceTempo(double bpm) {
  double b = bpm / 2;
  // Folding only ends for a positive finite half (the smallest tempos halve to 0).
  if (!(b > 0) || !std::isfinite(b)) b = defaultBpm / 2;
  while (b < 45) b *= 2;
  while (b > 70) b /= 2;
  return b;
}

// The order matters. Tweens go first and release finished locks; look, lean and body then set
// targets, the dance overwrites some of them, and only afterwards does stepSmoothing() move the
// pose towards the result.
void BotEngine::update(double dt) {
  const double t = now();
  const double e = t - t0;
  // The cap makes a frame of a third of a second or longer land on the target instead of
  // overshooting it.
  updateHintShown += (updateHint - updateHintShown) * std::min(3 * dt, 1.0);
  stepTweens(t);
  stepLook(e);
  stepLean(t);
  stepBody(e, dt);
  stepAccessories(dt);
  stepDance(t, dt);
  stepSmoothing(dt);
  for (size_t i = 0; i < col.size(); ++i) smooth(col[i], colT[i], 0.002, dt);
  stepBlink(t);
  if (eyeOverride && t > eyeOverrideUntil) eyeOverride = permanentEye;
  stepParticles(t, dt);
  stepSlot(dt);
  lastTime = t;
}

bool BotEngine::isCalm() const { return particles.empty() && stillButForParticles(); }

// Also true with no particles at all, since all_of accepts an empty list.
bool BotEngine::onlyDrifts() const {
  using Type = Particle::ParticleType;
  const auto slow = [](const Particle& p) { return p.type == Type::z || p.type == Type::sweat; };
  return std::ranges::all_of(particles, slow) && stillButForParticles();
}

bool BotEngine::onlyBlinks() const { return particles.empty() && stillButForParticles(true); }

// Tells whether the pose has settled, particles aside. With `blinking`, a lone tween on "open" is
// tolerated; a second tween beside it is not.
bool BotEngine::stillButForParticles(bool blinking) const {
  constexpr double arrived = 1e-3;
  const auto near = [](double value, double target) { return std::abs(value - target) < arrived; };
  const double t = now();
  const bool onlyTheBlink = blinking && tweens.size() == 1 && tweens.contains(QStringLiteral("open"));
  if (!(tweens.empty() || onlyTheBlink) || vibing || (waveStart < t && t < waveUntil)) return false;
  // A temporary eye shape counts as motion until it expires, because the eyes still have to change
  // back.
  if (eyeOverride && t <= eyeOverrideUntil) return false;
  // These drive the pose from the clock, so it could match its targets for a moment without being
  // at rest. Breathing is not tested, and neither are `sy` and `sx`.
  if (cfg.bounces || cfg.scans || state == BotState::dizzy) return false;
  for (size_t i = 0; i < col.size(); ++i)
    if (!near(col[i], colT[i])) return false;
  // The slot's velocity is checked as well as its height, since a spring can pass through its
  // target at speed.
  return near(yaw, tgYaw) && near(pitch, tgPitch) && near(tilt, tgTilt) && near(es, tgEs) && near(oy, 0) &&
         near(updateHintShown, updateHint) && near(slotH, slotHTarget) && near(slotHVel, 0) &&
         near(headphones, vibing ? 1 : 0) && near(umbrella, wantsUmbrella ? 1 : 0) &&
         near(sleepMask, wantsSleepMask ? 1 : 0);
}

void BotEngine::stepTweens(double now) {
  const double nowMs = now * 1000;
  // Only the tweens present now play this frame: one a completion starts,
  // even on a property still to come, waits for the next frame.
  std::vector<std::pair<QString, uint64_t>> playing;
  // Names and serials are copied because a completion may change the map during the loop. A
  // differing serial below means the tween was replaced and must wait.
  for (const auto& [name, tween] : tweens) playing.emplace_back(name, tween.serial);
  for (const auto& [name, serial] : playing) {
    auto it = tweens.find(name);
    if (it == tweens.end() || it->second.serial != serial) continue;
    Tween& tw = it->second;
    const TweenKey& key = tw.keys[tw.keyIndex];
    const double p = progress(key, nowMs - tw.startTime);
    setProperty(name, tw.from + (key.target - tw.from) * key.ease(p));
    if (p < 1) continue;
    tw.from = key.target;
    // The next key starts at this frame's time, so a late frame's excess is not carried over, and
    // a tween advances by at most one key per frame.
    tw.startTime = nowMs;
    if (++tw.keyIndex < tw.keys.size()) continue;
    // The callback is moved out before the erase destroys it, and runs last, so it can start a new
    // tween on the same property without having that one erased or unlocked.
    auto done = std::move(tw.onComplete);
    tweens.erase(it);
    locks.erase(name);
    if (done) done();
  }
}

void BotEngine::stepLook(double e) {
  double x = lookX * 0.62, y = lookY * 0.5;
  // The state's own direction outweighs the outside one: with both x values at 1, the result is
  // 0.62 * 0.35 + 0.55 = 0.767.
  if (cfg.look) {
    x = x * 0.35 + cfg.look->x() * 0.55;
    y = y * 0.3 + cfg.look->y() * 0.5;
  }
  // Later cases win: scanning replaces both axes, sleeping replaces them again, and dizziness
  // replaces only x.
  if (cfg.scans) {
    x = 0.6 * std::sin(2.6 * e);
    y = -0.06;
  }
  if (state == BotState::sleeping) {
    x = 0;
    y = -0.14;
  } else if (state == BotState::dizzy) {
    x = 0.25 * std::sin(9 * e);
  }
  tgYaw = x;
  tgPitch = y;
}

void BotEngine::stepLean(double now) {
  // Reset here on each step, so the wave's sway, between -0.13 and 0.01, ends by itself with
  // `waveUntil`.
  tgTilt = cfg.tilt;
  // The greeting's wave: 1.2 sways a second.
  if (waveStart < now && now < waveUntil)
    tgTilt = 0.07 * std::sin(2.4 * std::numbers::pi * (now - waveStart)) - 0.06;
}

void BotEngine::stepBody(double e, double dt) {
  const double bounce = cfg.bounces ? -0.07 * std::abs(std::sin(5.2 * e)) : 0;
  if (!locked(QStringLiteral("oy"))) smooth(oy, bounce, 0.0008, dt);
  const double breath = cfg.breathes ? 0.035 * std::sin(1.8 * e) : 0;
  // At the peak of a breath `tgSy` is 1.035 and `tgSx` about 0.98.
  tgSy = 1 + breath;
  tgSx = 1 - 0.57 * breath;
}

void BotEngine::stepAccessories(double dt) {
  smooth(headphones, vibing ? 1 : 0, 0.004, dt);
  // Dancing puts the umbrella and the mask away without clearing the wishes, so they return
  // afterwards.
  smooth(umbrella, wantsUmbrella && !vibing ? 1 : 0, 0.01, dt);
  smooth(sleepMask, wantsSleepMask && !vibing ? 1 : 0, 0.01, dt);
}

void BotEngine::stepDance(double now, double dt) {
  if (!vibing) {
    // Makes the next dance start on a beat.
    beatPhase = 0;
    return;
  }
  beatPhase += danceTempo(bpm) * dt / 60;
  const double f = beatPhase - std::floor(beatPhase);
  // 0 on the beat and 1 halfway to the next, without a jump between beats.
  const double pulse = (1 - std::cos(2 * std::numbers::pi * f)) / 2;
  const double sway = std::sin(beatPhase * std::numbers::pi / 2);  // a full sway every four beats
  if (!locked(QStringLiteral("oy"))) oy = 0.026 * pulse - 0.006;
  tgSy = 1 - 0.022 * pulse;
  tgSx = 1 + 0.015 * pulse;
  tgTilt = 0.055 * sway;
  tgYaw = 0.16 * sway;
  tgPitch = 0.04;
  // Only an absent or happy override is renewed, so an emote's eyes survive the dance. The short
  // expiry lets the happy eyes lapse soon after it stops.
  if (!eyeOverride || *eyeOverride == EyeShape::happy) showEyes(EyeShape::happy, now + 0.15);
  if (now > nextNote) {
    emitParticles(Particle::ParticleType::note, 1);
    nextNote = now + 2.2 + uniform(0, 1.4);
  }
}

// Locked properties are skipped, or smoothing would pull against their tween. A smaller factor is
// faster: with 0.0025, 5% of the gap is left after half a second.
void BotEngine::stepSmoothing(double dt) {
  const auto follow = [&](double& x, double target, const QString& name, double k) {
    if (!locked(name)) smooth(x, target, k, dt);
  };
  follow(yaw, tgYaw, QStringLiteral("yaw"), 0.0025);
  follow(pitch, tgPitch, QStringLiteral("pitch"), 0.0025);
  follow(tilt, tgTilt, QStringLiteral("tilt"), 0.0008);
  follow(sy, tgSy, QStringLiteral("sy"), 0.0008);
  follow(sx, tgSx, QStringLiteral("sx"), 0.0008);
  follow(es, tgEs, QStringLiteral("es"), 0.0008);
}

void BotEngine::stepBlink(double now) {
  if (now <= nextBlink) return;
  if (state != BotState::sleeping && state != BotState::dizzy) {
    blink();
    if (services_.random() < 0.22) later(0.23, [](BotEngine& engine) { engine.blink(); });
  }
  // Rescheduled even when the blink was suppressed, so waking up does not release an overdue one.
  nextBlink = now + 2.2 + uniform(0, 3.2);
}

void BotEngine::stepParticles(double now, double dt) {
  if (now - lastAmbient > 1.3) {
    // Counted from now, so a long pause yields one round of particles rather than a backlog.
    lastAmbient = now;
    using Type = Particle::ParticleType;
    if (cfg.zz)
      emitParticles(Type::z, 1);
    else if (sleepMask > 0.9 && services_.random() < 0.3)
      emitParticles(Type::z, 1);
    if ((cfg.sweat || (stressed && !vibing)) && services_.random() < 0.5) emitParticles(Type::sweat, 1);
  }
  for (auto& p : particles) p.age += dt;
  std::erase_if(particles, [](const Particle& p) { return p.age >= p.life; });
}

void BotEngine::stepSlot(double dt) {
  // A spring of 4 Hz with damping ratio 0.6: stiffness (8π)², damping 2·0.6·8π.
  constexpr double stiffness = 631.6546816697189;
  constexpr double damping = 30.159289474462014;
  // The velocity is updated first and the height then uses the new value; this order keeps the
  // spring steadier than the reverse.
  slotHVel += ((slotHTarget - slotH) * stiffness - slotHVel * damping) * dt;
  // The spring is underdamped and would swing past 0 when closing; the clamp keeps the height from
  // going negative.
  slotH = std::max(0.0, slotH + slotHVel * dt);
}
