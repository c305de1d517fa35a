#pragma once
// The island proper: its black outline with the concave ears, its size as it
// follows the island's mode and page, and the layers in it, back to front:
// body, open content, mascot, countdown bar and, at rest, the right wing's
// strip. It keeps its own copy of the drawn geometry and moves that copy to
// each new target with a spring, so every size change is animated; on
// opening the content is laid out at its final size at once.
//
// Coordinates: the panel's (origin top-left, y downwards); the island is
// centred in the panel's width and hangs from its top edge. Everything is a
// function of the time passed in, so any moment can be drawn.

#include <QPainterPath>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BotCanvasView.h"
#include "BotPlacement.h"
#include "CodexCompactWorkers.h"
#include "CountdownBar.h"
#include "GreetingCanvasView.h"
#include "IslandContentView.h"
#include "IslandBody.h"
#include "IslandMotion.h"
#include "ControlClicks.h"
#include "FileReadyContent.h"
#include "LiveActivityView.h"
#include "UploadCanvasView.h"

class AppState;
class IslandRuntimeActivity;
class NotificationCenter;
class QKeyEvent;
class QPainter;
class Scheduler;

class IslandContainer {
 public:
  struct LayoutKey {
    IslandMode mode = IslandMode::hidden;
    IslandView view = IslandView::overview;
    double nw = 0;
    double nh = 0;
    bool banner = false;  // the resting island makes room for a live notice
    bool operator==(const LayoutKey&) const = default;
  };
  // What the open island shows.
  enum class Content { none, greeting, upload, page };

  // Frames per second of the resting island's calm mascot. Its breath moves
  // its outline under 0.9 points a second at the most, so a frame moves it
  // about a seventh of a point, too little to see as a step.
  static constexpr int calmMascotFrameRate = 6;
  // Frames per second of the resting island's mascot while sleepy z's or
  // sweat drops float up from it: they rise 8-11 points a second, so a frame
  // moves them about half a point, smooth to the eye.
  static constexpr int driftingMascotFrameRate = 20;
  // Frames per second of the resting island's mascot while it only blinks:
  // six frames for the fifth of a second its eyes of two or three points
  // take to close and open.
  static constexpr int blinkingMascotFrameRate = 30;
  // The resting island widens by this much for a live banner or level notice.
  static constexpr double bannerExtraWidth = 128;

  IslandContainer(AppState& state, IslandRuntimeActivity& activity, Scheduler& scheduler,
                  NotificationCenter& notifications, double panelWidth);
  ~IslandContainer();
  IslandContainer(const IslandContainer&) = delete;
  IslandContainer& operator=(const IslandContainer&) = delete;

  LayoutKey layoutKey() const;
  static QSizeF targetSize(const LayoutKey& key);
  static QSizeF contentSize(const LayoutKey& key);

  // Catches up with the store: lays out again when the layout key changed
  // and follows page, notice, pull and drag changes. The first call places
  // everything without animation.
  void sync(double now);

  // The geometry last laid out (its targets) and the drawn values.
  const IslandGeometry& geometry() const { return geo_; }
  QSizeF contentFrameSize() const { return contentSize_; }
  IslandShape drawnShape(double now) const;
  // The island's frame in the panel, as drawn (without pull).
  QRectF drawnFrame(double now) const;
  // Everything the island may paint, ears and shadow included.
  QRectF paintedBounds(double now) const;
  QRectF contentFrame(double now) const;
  BotPlacement::Placement drawnMascot(double now) const;
  double mascotOpacity(double now) const;
  double contentShown(double now) const { return contentShown_.value(now); }
  Content content() const { return content_; }
  bool uploadActive() const;
  bool greetingActive() const;

  void paint(QPainter& painter, double now);
  // Work the next frames would otherwise do, done between frames: the page
  // coming in drawn into its layer, and a page's step due by the next frame.
  // `layerWanted` tells when there is some.
  bool layerWanted(double now) const;
  void prepareLayer(double devicePixelRatio, double now);
  // Something moves at `now` and needs frames at display rate.
  bool isAnimating(double now) const;
  // What the next frame must repaint: only the mascot's canvas while nothing
  // else moves, else everything the island may paint.
  QRectF frameBounds(double now) const;
  // The window area that repaints `area`: whole pixels, with room for the
  // antialiased edges that reach past a drawing's bounds.
  static QRect repaintArea(const QRectF& area) { return area.toAlignedRect().adjusted(-2, -2, 2, 2); }
  // The parts of a window's repaint drawn one after the other: the rectangles
  // of a region of a few (the mascot and a page's change), else its bounds.
  static std::vector<QRect> paintParts(const QRegion& region) {
    if (region.rectCount() <= 3) return {region.begin(), region.end()};
    return {region.boundingRect()};
  }
  // The device area one display frame draws anew: `frameBounds`, and on
  // the first frame in which only the mascot moves (`mascotOnlyBefore` is
  // false, and is updated) also what the island covered when last painted.
  QRect frameRedrawArea(double now, const QRectF& lastPainted, bool& mascotOnlyBefore) const;
  bool onlyMascotMoves(double now) const { return !somethingBesidesMascotMoves(now); }
  // The mascot shown now (the flat one rides the upload track).
  BotCanvasView& mascot() { return geo_.view == IslandView::uploading ? flatBot_ : bot_; }
  // Frames per second wanted at `now`: the launch greeting keeps to the
  // power-saving limit.
  int frameRate(double now) const;
  // The launch greeting, drawn while the island shows it and through its cut.
  const GreetingCanvasView& greeting() const { return greeting_; }

  // The countdown bar's 0.1 s tick; true when it changed.
  bool tickCountdown(const QDateTime& now) { return countdown_.updateBar(now); }
  QRectF countdownRect(double now) const;
  bool countdownRuns() const;

  // The pointer in panel coordinates, or none when it left; what its hover
  // changed in the drawing (panel coordinates), empty for nothing.
  QRectF pointerMoved(std::optional<QPointF> p, double now);
  // Whether the pointer is on the island, as the pointer poll finds it
  // wherever it is: over the page's own widgets no move reaches the view.
  void pointerOnIsland(bool inside);
  // A click in panel coordinates; true when it hit a header control.
  bool click(QPointF p, double now);
  QString toolTipAt(QPointF p, double now);
  // Which header control lies under `p` (the same number for the same
  // control), or -1.
  int controlAt(QPointF p, double now) const;
  // A header control's frame in panel coordinates while the header shows.
  std::optional<QRectF> headerControlFrame(int control, double now) const;

  IslandContentView& contentView() { return content_view_; }
  // Something the open content shows has changed: it is drawn anew, all of
  // it or the part `area` (content coordinates).
  void invalidateContent();
  void invalidateContent(const QRectF& area) { contentStale_ |= area; }
  // Told when a page's drawing changed by itself, with the part that
  // changed in panel coordinates.
  std::function<void(const QRectF&)> onContentChanged;

  // The current page of the open island once it has settled, which takes
  // the pointer, and its frame in panel coordinates.
  IslandPage* settledPage(double now);
  // A key that reached the island's window itself, no widget having the
  // keyboard: offered to the current page (see IslandPage::keyWithoutFocus).
  bool pageKey(const QKeyEvent& key);
  QRectF pageFrame(double now) const;
  // The pointer on the page, in panel coordinates: whether a press there
  // would be taken by a control; a press (true when taken, which then gets
  // the drags and the release); a secondary click.
  bool pageTakesPress(QPointF p, double now);
  bool pagePress(QPointF p, double now);
  void pageDrag(QPointF p, double now);
  void pageRelease(QPointF p, double now);
  bool pageContextMenu(QPointF p, QPoint globalPos, double now);
  // A wheel turned over the page; true when its drawing changed.
  bool pageScroll(QPointF p, double dy, double now);
  // The settled page's controls, in panel coordinates.
  std::vector<IslandPage::Control> pageControls(double now);
  std::optional<double> nextPageRedraw(double now) const;
  // What the pages whose moment has come change, in panel coordinates.
  QRectF pageRedrawArea(double now) const;
  // The file card over the drop animation, in panel coordinates, while it
  // takes the pointer.
  std::optional<QRectF> fileCardFrame(double now) const;

  // The right wing at rest: its frame in panel coordinates, the team strip
  // (or the live activity in its place), the badge's frame while it shows,
  // and the next moment the wing must be drawn again by itself.
  QRectF wingFrame(double now) const;
  CodexCompactWorkers& strip() { return strip_; }
  std::optional<QRectF> badgeFrame(double now) const;
  std::optional<QRectF> robotsFrame(double now) const;
  std::optional<double> nextWingRedraw(double now) const;
  // The step of the wing's own timeline at `now` (see LiveActivityView::stepAt).
  std::optional<double> wingStep(double now) const;
  // What that redraw changes: part of the wing, in view coordinates.
  QRectF wingRedrawRect(double now) const;
  // Told when the wing's drawing changed by itself (a robot's frame, a new
  // snapshot).
  std::function<void()> onWingChanged;

  // Told the attention notice's id when the pointer enters (true) or leaves
  // the open island on the attention page.
  std::function<void(const QString&, bool)> onAttentionHover;

 private:
  static BotEngine::Services mascotServices(Scheduler& scheduler, NotificationCenter& notifications);
  // What the drop pages and their file card show, read from the store.
  UploadCanvasInputs uploadInputs() const;
  void appear(double now);
  void relayout(const LayoutKey& from, const LayoutKey& to, double now);
  void followStore(double now);
  std::optional<QPointF> toHeader(QPointF panelPoint, double now) const;
  std::optional<QPointF> toPage(QPointF panelPoint, double now) const;
  std::optional<QRectF> headerFrame(double now) const;

  void paintBody(QPainter& p, double now);
  void paintContent(QPainter& p, double now);
  void paintContentKind(QPainter& p, Content kind, double now);
  void paintContentLayer(QPainter& p, double now);
  // The latest moment the next frame comes at.
  double nextFrameBy(double now) const;
  void paintGreeting(QPainter& p, double now);
  // The mascot's drawing under way, and the clip it is drawn in.
  struct MascotPaint {
    std::unique_ptr<RasterFills::LayerJob> job;
    std::optional<QRectF> clip;
  };
  MascotPaint startMascot(QPainter& p, double now);
  void finishMascot(QPainter& p, MascotPaint& mascot);
  bool somethingBesidesMascotMoves(double now) const;
  bool mascotAloneMoves(double now) const;
  QRectF mascotCanvas(double now) const;
  void paintCountdown(QPainter& p, double now);
  void paintCompactStrip(QPainter& p, double now);
  QRectF wingInIsland(double now) const;

  AppState& state_;
  IslandRuntimeActivity& activity_;
  NotificationCenter& notifications_;
  Scheduler& scheduler_;
  double panelWidth_;
  std::vector<uint64_t> observers_;

  bool appeared_ = false;
  LayoutKey key_;
  IslandGeometry geo_;
  QSizeF contentSize_{520, 160};
  AnimatedValue width_, height_, corner_, ear_;
  AnimatedValue contentW_{520}, contentH_{160};
  AnimatedValue contentShown_;
  Content content_ = Content::none;
  Content previousContent_ = Content::none;
  AnimatedValue contentFade_{1};
  AnimatedValue botX_, botY_, botD_;
  AnimatedValue botOpacity_{1};
  AnimatedValue stripShown_;
  AnimatedValue pull_;
  double lastPull_ = 0;
  IslandView shownPage_ = IslandView::overview;
  std::optional<NotchHUD> lastHud_;
  bool pointerInside_ = false;
  IslandPage* pressedPage_ = nullptr;

  IslandContentView content_view_;
  GreetingCanvasView greeting_;
  UploadCanvasView upload_;
  BotCanvasView bot_;
  BotCanvasView flatBot_;
  CountdownBar countdown_;
  // The saved file's card over the drop animation, and a press on it.
  FileReadyContent fileCard_;
  ControlClicks fileCardClicks_;
  CodexCompactWorkers strip_;
  LiveActivityView live_;
  QImage contentLayer_;
  Content contentLayerKind_ = Content::none;
  QRectF contentStale_;  // the part of the layer out of date, content coordinates

  IslandBody body_;
};
