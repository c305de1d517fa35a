#pragma once
// The island's mascot (and the drag ghost's): owns one engine, feeds it what
// the rest of the app knows once per displayed frame, turns the mascot
// notifications into reactions and draws the three passes into a frame.
// Main thread only.
//
// The host calls `frame` with fresh inputs before each paint while it wants
// frames, and `appear` when the mascot becomes visible again, so that a
// re-shown mascot never keeps a stale state.

#include <QImage>
#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

#include "BotEngine.h"
#include "BotHostRules.h"
#include "NotificationCenter.h"
#include "RasterFills.h"

class QPainter;

class BotCanvasView {
 public:
  // Extra height above the mascot for particles: 40 with a frame 40 points
  // taller than wide, or 0 with a square frame.
  explicit BotCanvasView(double particleOverhang = 0, BotEngine::Services engine = BotEngine::Services::standard(),
                         NotificationCenter& notifications = NotificationCenter::defaultCenter());
  ~BotCanvasView();
  BotCanvasView(const BotCanvasView&) = delete;
  BotCanvasView& operator=(const BotCanvasView&) = delete;

  double particleOverhang() const { return particleOverhang_; }
  // Whoever may change the engine may change its look.
  BotEngine& engine() {
    ++look_;
    return *engine_;
  }
  const BotEngine& engine() const { return *engine_; }

  // Forces the displayed state into the engine.
  void appear(const BotHostInputs& in);
  // Hidden: the next frame appears anew.
  void disappear() { shownState_.reset(); }
  // One frame: reacts to page, mode and state changes, writes the per-frame
  // inputs and advances the engine by the time since its last frame. A
  // second frame at the same moment with the same inputs changes nothing.
  void frame(const BotHostInputs& in);
  // A number that changes whenever the mascot's look may have: a frame, a
  // reaction, a hand on its engine. The drawing of one look is kept.
  quint64 look() const { return look_; }

  // Draws the three passes into `frame`, which is the mascot's canvas.
  void paint(QPainter& painter, const QRectF& frame, double opacity) const;
  // Drawn in `drawnFrame` and stretched over `frame`: while the mascot grows
  // or shrinks between places, it is drawn at the size it is heading for.
  void paint(QPainter& painter, const QRectF& drawnFrame, const QRectF& frame, double opacity) const;
  // Same, drawn on the fill thread while the caller paints what lies
  // beneath the mascot; the job's `finish` puts it in place. Until then the
  // mascot is neither changed nor drawn by anything else. `filter` is how
  // a drawing stretched from `drawnFrame` over `frame` is sampled.
  std::unique_ptr<RasterFills::LayerJob> startPaint(QPainter& painter, const QRectF& drawnFrame, const QRectF& frame,
                                                    double opacity,
                                                    SmoothScale::Filter filter = SmoothScale::Filter::smooth) const;

 private:
  void observe(NotificationCenter& notifications);
  void followChanges(const BotHostInputs& in);
  void writeInputs(const BotHostInputs& in);
  void morphTo(double target);

  double particleOverhang_;
  std::unique_ptr<BotEngine> engine_;
  NotificationCenter& notifications_;
  std::vector<NotificationCenter::Token> tokens_;
  std::optional<BotState> shownState_;
  std::optional<BotHostInputs> last_;
  quint64 look_ = 0;
  std::optional<double> lastFrameAt_;
  mutable RasterFills::KeptLayer layer_;  // what `paint` draws into, kept with the look it shows
};
