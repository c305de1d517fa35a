#pragma once
// The right wing of the resting island: while workers run or decisions
// wait, the team at a glance (one or two robots, or one and "+N", under the
// amber badge of waiting decisions); otherwise the live activity, which the
// caller draws. It follows the coordinator's snapshot and the clock (a
// permission review stops waiting when its window ends). Main thread only.

#include <QImage>
#include <QRectF>
#include <QStaticText>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "BotEngine.h"
#include "CodexCompactStrip.h"
#include "CodexDate.h"
#include "CodexFrameClock.h"
#include "CodexSnapshot.h"
#include "CodexWorkerCharacter.h"
#include "Published.h"
#include "Scheduler.h"

class QPainter;
struct CodexTeam;

class CodexCompactWorkers {
 public:
  struct Services {
    const Published<CodexSnapshot>* snapshot = nullptr;
    std::function<CodexDate()> now;
    Scheduler* scheduler = nullptr;
    CodexFrameClock* clock = nullptr;
    const Published<bool>* reduceMotion = nullptr;
    BotEngine::Services engine = BotEngine::Services::standard();

    // The installed team's snapshot (none without), the wall clock, the
    // app's scheduler, robot clock and reduce-motion setting.
    static Services standard(const CodexTeam* team);
  };

  static constexpr double width = 34;
  static constexpr double height = 32;

  explicit CodexCompactWorkers(Services services);
  ~CodexCompactWorkers();
  CodexCompactWorkers(const CodexCompactWorkers&) = delete;
  CodexCompactWorkers& operator=(const CodexCompactWorkers&) = delete;

  // Told when what the strip shows changed, and at each robot frame.
  std::function<void()> onChanged;
  std::function<void()> onFrame;

  // The island rests (true) and can show the strip: robots get frames only then.
  void setShown(bool shown);

  // Workers or waiting decisions to show; else the live activity shows.
  bool showsTeam() const { return workers_ || badge_; }
  const std::optional<CodexCompactStrip::Workers>& workers() const { return workers_; }
  const std::optional<CodexCompactStrip::Badge>& badge() const { return badge_; }
  // What a tap on the badge opens now.
  std::optional<CodexCompactStrip::Tap> tap() const { return CodexCompactStrip::tap(pending_); }

  // The 34 by 32 strip centred in the wing, and the badge's square in it.
  static QRectF stripFrame(const QRectF& wing);
  QRectF badgeFrame(const QRectF& wing) const;

  // Draws the robots and "+N" in the wing (the badge is a button over it),
  // or calls `liveActivity` with the wing when no team shows.
  void paint(QPainter& painter, const QRectF& wing, double opacity,
             const std::function<void(QPainter&, const QRectF&)>& liveActivity);

  // Follows the snapshot and the time now (done on every change by itself).
  void refresh();

 private:
  bool animating() const;
  void planFrames();
  void planExpiry(const CodexSnapshot& snapshot, CodexDate now);
  void paintRobots(QPainter& p, const QRectF& row);
  void paintMore(QPainter& p, const QRectF& box);

  Services services_;
  bool shown_ = false;
  std::optional<CodexCompactStrip::Workers> workers_;
  std::optional<CodexCompactStrip::Badge> badge_;
  std::vector<CodexAttentionNotice> pending_;
  std::map<std::string, std::unique_ptr<CodexWorkerCharacter>> robots_;
  Subscription snapshotChanges_;
  Subscription reduceMotionChanges_;
  Subscription frames_;
  ScheduledWork expiry_;
  // The robots drawn once while none of them moves.
  QImage still_;
  bool stillValid_ = false;
  QImage moving_;  // the moving robots' layer, kept between frames
  QString moreText_;
  QStaticText more_;
  double moreScale_ = 1;
};
