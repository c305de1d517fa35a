/*
 * Carries the mascot engine's groundwork: access to pose values by name, the start of tweens, and
 * thin wrappers around the clock, random source, sounds, notifications and delayed calls. A tween
 * finds its value through the property table, starts from where the pose is now and locks the
 * name, which is how a blink gives way to an eye movement already running. The constructor itself
 * uses the clock and random source, so both must be set in the services, while sounds and
 * notifications may be null.
 */
#include "BotEngine.h"

#include <numbers>
#include <random>

#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "SoundEngine.h"

namespace {

using Member = double BotEngine::*;

struct PropertySlot {
  QStringView name;
  Member member;
};

// The one table of the animatable properties.
constexpr std::array<PropertySlot, 15> propertySlots{{
    {u"yaw", &BotEngine::yaw},     {u"pitch", &BotEngine::pitch}, {u"roll", &BotEngine::roll},
    {u"tilt", &BotEngine::tilt},   {u"open", &BotEngine::open},   {u"sx", &BotEngine::sx},
    {u"sy", &BotEngine::sy},       {u"oy", &BotEngine::oy},       {u"ox", &BotEngine::ox},
    {u"tint", &BotEngine::tint},   {u"morph", &BotEngine::morph}, {u"hands", &BotEngine::hands},
    {u"blush", &BotEngine::blush}, {u"es", &BotEngine::es},       {u"badgeS", &BotEngine::badgeS},
}};

}  // namespace

BotEngine::Services BotEngine::Services::standard() {
  Services s;
  s.scheduler = &QtScheduler::shared();
  s.random = [] {
    static std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
  };
  s.sounds = &SoundEngine::shared();
  s.notifications = &NotificationCenter::defaultCenter();
  return s;
}

BotEngine::BotEngine() : BotEngine(Services::standard()) {}

BotEngine::BotEngine(Services services)
    : services_(std::move(services)), self_(std::make_shared<BotEngine*>(this)) {
  const double start = now();
  lastTime = start;
  // The origin is put up to 5 seconds in the past at random, so mascots created together are out
  // of phase; the first blink likewise falls 1.5 to 3.5 seconds from now.
  t0 = start - uniform(0, 5);
  nextBlink = start + 1.5 + uniform(0, 2);
}

// Clears the pointer that delayed steps reach through, so a step that still holds the shared cell
// finds null instead of a dead engine.
BotEngine::~BotEngine() { *self_ = nullptr; }

const std::array<QStringView, 15>& BotEngine::propertyNames() {
  static const std::array<QStringView, 15> names = [] {
    std::array<QStringView, 15> n;
    for (size_t i = 0; i < propertySlots.size(); ++i) n[i] = propertySlots[i].name;
    return n;
  }();
  return names;
}

double* BotEngine::property(QStringView name) {
  for (const auto& slot : propertySlots)
    if (slot.name == name) return &(this->*slot.member);
  return nullptr;
}

void BotEngine::setProperty(QStringView name, double value) {
  if (double* p = property(name)) *p = value;
}

double BotEngine::getProperty(QStringView name) const {
  const double* p = const_cast<BotEngine*>(this)->property(name);
  return p ? *p : 0;
}

void BotEngine::animate(const QString& name, std::vector<TweenKey> keys, std::function<void()> onComplete) {
  // An unknown name or an empty key list ends here, and onComplete is then dropped without being
  // run.
  if (!property(name) || keys.empty()) return;
  Tween tween;
  tween.property = name;
  tween.keys = std::move(keys);
  tween.from = getProperty(name);
  // Tween times are in milliseconds, while the clock counts seconds.
  tween.startTime = now() * 1000;
  tween.serial = nextTweenSerial_++;
  tween.onComplete = std::move(onComplete);
  // Overwriting discards the earlier tween together with its onComplete, which is not called here.
  tweens[name] = std::move(tween);
  locks.insert(name);
}

void BotEngine::blink() {
  if (locked(QStringLiteral("open"))) return;
  animate(QStringLiteral("open"), {{0.06, 70, BotEase::inOutCubic}, {1, 130, BotEase::outCubic}});
}

void BotEngine::emitParticles(Particle::ParticleType type, int count) {
  const bool z = type == Particle::ParticleType::z;
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.type = type;
    p.x = uniform(-0.45, 0.45) + (z ? 0.55 : 0);
    p.y = -(0.7 + uniform(0, 0.2));
    p.vx = uniform(-0.175, 0.175) + (z ? 0.18 : 0);
    p.vy = -(0.45 + uniform(0, 0.35));
    // Negative ages stagger the batch: with a count of 3 the particles start at 0, -0.14 and -0.28
    // seconds.
    p.age = -0.14 * i;
    p.life = uniform(1.3, 1.8);
    p.rot = uniform(0, 2 * std::numbers::pi);
    p.size = uniform(0.15, 0.23);
    particles.push_back(p);
  }
}

double BotEngine::now() const { return services_.scheduler->now(); }

double BotEngine::uniform(double low, double high) const { return low + (high - low) * services_.random(); }

void BotEngine::play(const QString& sound) const {
  if (services_.sounds) services_.sounds->play(sound);
}

void BotEngine::post(const QString& name) const {
  if (services_.notifications) services_.notifications->post(name);
}

void BotEngine::showEyes(EyeShape eye, double until) {
  eyeOverride = eye;
  eyeOverrideUntil = until;
}

void BotEngine::later(double seconds, std::function<void(BotEngine&)> step) {
  std::weak_ptr<BotEngine*> weak = self_;
  services_.scheduler->after(seconds, [weak, step = std::move(step)] {
    if (auto self = weak.lock(); self && *self) step(**self);
  });
}
