#pragma once
// The animator behind every drawn mascot (the island's, each worker's, the
// file-drop animation's): one engine per mascot on screen, owned by the view
// that draws it and used on the main thread only.
//
// The pose is a set of named numbers driven two ways: keyframed tweens (which
// lock their property while they play) and frame-rate independent smoothing
// toward targets derived from the state, the pointer and the music. The
// owner calls update(dt) once per displayed frame, with
// dt = min(now − lastTime, 0.05) on the scheduler's monotonic clock, and then
// draws from the public fields. Reactions (setState, slap, greet, …) script
// tweens, eyes, particles, sounds and a few delayed steps; a delayed step
// never runs once its engine is gone, and steps of a superseded badge or
// greeting request do nothing.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "BadgeType.h"
#include "BotEmote.h"
#include "BotBodyShading.h"
#include "BotParticle.h"
#include "BotState.h"
#include "BotStateTable.h"
#include "BotTween.h"
#include "EyeShape.h"
#include "Outfit.h"

class NotificationCenter;
class QPainter;
class Scheduler;
class SoundEngine;

// Names of the effects the engine plays.
namespace BotSound {
inline const QString love = QStringLiteral("new-love");
inline const QString slap = QStringLiteral("new-slap");
inline const QString annoyed = QStringLiteral("new-annoyed");
inline const QString greet = QStringLiteral("new-greet");
inline const QString pop = QStringLiteral("new-pop");
}  // namespace BotSound

class BotEngine {
 public:
  struct Services {
    // The media clock (now()) and the delayed steps.
    Scheduler* scheduler = nullptr;
    // Uniform in [0, 1).
    std::function<double()> random;
    SoundEngine* sounds = nullptr;
    // Where "tovik.tovikPetted" and "tovik.botDizzy" are posted.
    NotificationCenter* notifications = nullptr;

    // The app's scheduler, sound player and default centre; an unseeded
    // random source, so that engines made together move independently.
    static Services standard();
  };

  // With the standard services.
  BotEngine();
  explicit BotEngine(Services services);
  ~BotEngine();
  BotEngine(const BotEngine&) = delete;
  BotEngine& operator=(const BotEngine&) = delete;

  // The fifteen animatable properties, addressed by these names in tweens,
  // locks and setProperty/getProperty.
  static const std::array<QStringView, 15>& propertyNames();
  // Other names change nothing.
  void setProperty(QStringView name, double value);
  // Other names read 0.
  double getProperty(QStringView name) const;

  // Plays `keys` on the property from its current value, replacing a tween
  // already on it; locks the property until the last key ends, then runs
  // `onComplete`. A key of no positive duration ends on its first frame.
  void animate(const QString& name, std::vector<TweenKey> keys, std::function<void()> onComplete = {});
  // Closes and reopens the eyes; nothing while "open" is tweening.
  void blink();

  // One display frame; `dt` in seconds drives smoothing, dance, particle ages
  // and the slot spring, everything else goes by the clock.
  void update(double dt);
  // Nothing moves but the breath and the timed blinks: no tween, particle,
  // dance, wave or shown emote, and every smoothed value has arrived. Such a
  // pose changes by a fraction of a pixel a frame, so its host may draw it
  // at a low rate.
  bool isCalm() const;
  // Calm but for the ambient particles, sleepy z's and sweat drops, floating
  // up about one body radius a second: a low rate still draws them moving
  // smoothly.
  bool onlyDrifts() const;
  // Calm but for a blink: the eyes close and open in a fifth of a second.
  bool onlyBlinks() const;
  // Pulses per minute of the dance for a music tempo: half of it, doubled
  // while below 45, then halved while above 70; a tempo too small, not
  // positive or not finite counts as 104.
  static double danceTempo(double bpm);

  // Reactions. A state or badge equal to the current one changes nothing
  // unless forced (a forced idle on an idle engine does not blink).
  void setState(BotState state, bool force = false);
  void setBadge(const std::optional<BadgeType>& badge);
  // `silent` is accepted for the callers' sake and changes nothing.
  void triggerEmote(BotEmote emote, double duration, bool silent = false);
  // A click: pet, slap within 1.7 s, dizzy at the third; a dance move while
  // music plays; ignored while dizzy.
  void slap();
  // A swallowed file: squash, slot open, then chewing.
  void gulp();
  void greet();
  // Lowers a raised hand and voids the greeting's pending steps.
  void interruptGreet();
  void squash();
  void danceMove();
  void doRoll(double durationMs, double turns);
  // Adds `count` particles around the top of the head, one every 0.14 s of
  // age. (Named apart from Qt's `emit` keyword.)
  void emitParticles(Particle::ParticleType type, int count);

  // The media clock, seconds.
  double now() const;

  // The three drawing passes, called in this order after update() on a
  // canvas of `size` points: the hands behind the body; the body with its
  // eyes and accessories; the badge and particles in front. They only read
  // the engine, and leave the painter's state as they found it.
  void drawHandsBehind(QPainter& painter, QSizeF size) const;
  void draw(QPainter& painter, QSizeF size) const;
  void drawHandsAndExtras(QPainter& painter, QSizeF size) const;
  // All three, in order.
  void drawAllPasses(QPainter& painter, QSizeF size) const;

  // What the body pass wears on the head, on a painter moved to the body's
  // centre: an outfit, and the sleep mask at the current `sleepMask`. `body`
  // is the body outline; R, rx and ry its size.
  void drawOutfit(QPainter& p, Outfit outfit, const QPainterPath& body, double R, double rx, double ry) const;
  void drawSleepMask(QPainter& p, const QPainterPath& body, double R, double rx, double ry) const;

  // The closed body outline centred on the origin: a superellipse blended
  // toward a rounded box by `morph`, the superellipse itself below
  // `morphShown`.
  static constexpr double morphShown = 0.005;
  static QPainterPath tovikPath(double rx, double ry, double morph, double R);
  // The eye drawn now: an emote's override, else the mood's while idle, else
  // the state's; a morphed body may swap it for the chewing or open-slot eye.
  EyeShape shownEye() const;

  // Pose.
  double yaw = 0, pitch = 0, roll = 0, tilt = 0, open = 1;
  double sx = 1, sy = 1, ox = 0, oy = 0;
  double tint = 0, morph = 0, hands = 0, blush = 0, es = 1, badgeS = 0;
  double updateHint = 0, updateHintShown = 0;

  // Smoothing targets; tgEs is the host's alone.
  double tgYaw = 0, tgPitch = 0, tgTilt = 0, tgSy = 1, tgSx = 1, tgEs = 1;

  // Body colour (r, g, b) smoothed toward the state colour colT.
  std::array<double, 3> col{0.902, 0.914, 0.933};
  std::array<double, 3> colT{0.902, 0.914, 0.933};
  // Replaces the body gradient's colours when set.
  std::optional<QColor> bodyColor;

  BotState state = BotState::idle;
  BotStateCfg cfg = BotStates::cfg(BotState::idle);

  // Eyes: the override wins until eyeOverrideUntil, then falls back to
  // permanentEye.
  std::optional<EyeShape> eyeOverride;
  double eyeOverrideUntil = 0;
  std::optional<EyeShape> permanentEye;
  std::optional<EyeShape> moodEye;

  // Fed by the host each frame.
  double lookX = 0, lookY = 0;
  double particleOverhang = 0;
  bool vibing = false;
  double bpm = 104;
  bool stressed = false;
  bool wantsSleepMask = false, wantsUmbrella = false;
  std::optional<Outfit> outfit;

  // Accessory levels 0…1.
  double headphones = 0, sleepMask = 0, umbrella = 0;

  // Dance.
  double beatPhase = 0;
  double nextNote = 0;

  // Badge shown (at scale badgeS), key of the last request, its generation.
  std::optional<BadgeType> badge;
  QString badgeKey = QStringLiteral("none");
  int badgeToken = 0;

  std::map<QString, Tween> tweens;
  std::set<QString> locks;

  std::vector<Particle> particles;
  double particleVelocityScale = 1;

  // The mouth slot of the file drop and its spring.
  double slotH = 0, slotHTarget = 0, slotHVel = 0;
  bool isChewing = false;

  double lastTime = 0;
  double t0 = 0;  // origin of every periodic motion
  double nextBlink = 0;
  double waveStart = 0, waveUntil = 0;
  int greetToken = 0;
  double lastAmbient = 0;
  std::vector<double> slapTimes;

  // The small variant; no engine is made small, so nothing drives these.
  bool isMini = false;
  std::optional<BotEmote> permanentEmote;
  double miniNextBehavior = 0;
  QPointF miniLookTarget;
  double miniLookNextTime = 0;

  // The body's shading, kept from frame to frame while its look holds.
  mutable BotBodyShading bodyShading;

 private:
  // Body reference radius, half-axes and centre on a canvas.
  struct DrawFrame {
    double R, rx, ry, cx, cy;
  };
  DrawFrame drawFrame(QSizeF size) const;
  void drawBody(QPainter& p, const QPainterPath& body, double R) const;
  void drawCheeks(QPainter& p, double R, double rx, double ry) const;
  QPointF cheekCentre(double side, double rx, double ry) const;
  // An eye facing the viewer: its side (-1 left, +1 right), centre and
  // foreshortening.
  struct EyePlace {
    double side;
    QPointF centre;
    double fx, fy;
  };
  std::vector<EyePlace> eyePlaces(double rx, double ry) const;
  // Whether the eyes and the cheeks (if shown) keep clear of the body's edge,
  // so that they need no clip to it.
  bool faceInsideBody(const std::vector<QRectF>& face, double rx, double ry) const;
  // Boxes around the eyes and the cheeks (if shown).
  std::vector<QRectF> faceBoxes(double R, double rx, double ry, bool cheeks) const;
  // Expects the painter clipped to the body where faceInsideBody says so.
  void drawEyes(QPainter& p, double R, double rx, double ry) const;
  void drawEyeShape(QPainter& p, EyeShape shape, double w, double h, double open, double sd, double R) const;
  void drawSlot(QPainter& p, double R) const;
  double slotRimY(double R) const;
  QRectF slotBounds(double R) const;
  void drawHand(QPainter& p, double x, double y, double angle, double a, double b) const;
  void drawHeadphones(QPainter& p, const QPainterPath& body, double R, double rx, double ry, bool behind) const;
  static void drawHeadband(QPainter& p, double R, double rx, double ry, bool overHat);
  QRectF earCupRect(double R, double rx, double ry, double s) const;
  void drawEarCupShadow(QPainter& p, const QPainterPath& body, double R, double rx, double ry, double s) const;
  void drawEarCup(QPainter& p, double R, double rx, double ry, double s) const;
  void drawUmbrella(QPainter& p, double R, double rx, double ry) const;
  void drawBadge(QPainter& p, const BadgeType& badge, double R, double cx, double cy) const;
  void drawParticles(QPainter& p, double R, double cx, double cy) const;
  void drawParticle(QPainter& p, const Particle& particle, double r) const;

  double* property(QStringView name);
  bool locked(const QString& name) const { return locks.count(name) != 0; }
  double uniform(double low, double high) const;
  void play(const QString& sound) const;
  void post(const QString& name) const;
  void showEyes(EyeShape eye, double until);
  // Runs `step` `seconds` from now unless the engine is gone by then.
  void later(double seconds, std::function<void(BotEngine&)> step);

  void stepTweens(double now);
  void stepLook(double e);
  void stepLean(double now);
  void stepBody(double e, double dt);
  void stepAccessories(double dt);
  void stepDance(double now, double dt);
  void stepSmoothing(double dt);
  void stepBlink(double now);
  void stepParticles(double now, double dt);
  // Also with the eyes' blink under way when `blinking` is allowed.
  bool stillButForParticles(bool blinking = false) const;
  void stepSlot(double dt);

  void reactToNewState(BotState old);
  void pet(double now);
  void smack(double now);

  Services services_;
  uint64_t nextTweenSerial_ = 1;
  // Delayed steps hold this weakly.
  std::shared_ptr<BotEngine*> self_;
};
