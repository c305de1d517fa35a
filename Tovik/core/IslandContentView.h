#pragma once
// The open island on an ordinary page: the header row, and below it the
// pages laid over each other, only the current one visible. Switching pages
// fades and shrinks the old page first, then springs the new one in; the
// header fades out on the confused page. In content coordinates (origin at
// the top-left of the 520-point-wide open content).
//
// It holds the page views that the page switch (IslandViewContent) makes,
// each made when its page first shows and made anew when its build changes
// what it shows; only the current page, once it has settled, takes the
// pointer and lays out its widget (IslandPage).

#include <QImage>
#include <QSizeF>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "IslandHeader.h"
#include "IslandMotion.h"
#include "IslandPage.h"
#include "IslandView.h"
#include "IslandViewContent.h"

class AppState;
class NotificationCenter;
class QPainter;

class IslandContentView {
 public:
  static constexpr double topPadding = 8;
  static constexpr double bottomPadding = 10;
  static constexpr double pagePadding = 10;

  // `now` is the clock the animations run on.
  IslandContentView(AppState& state, NotificationCenter& notifications, std::function<double()> now);

  void setSize(QSizeF size);
  QSizeF size() const { return size_; }
  QRectF headerFrame() const { return {0, topPadding, size_.width(), IslandHeader::height}; }
  QRectF pagesFrame() const;

  // The page shown changed (AppState::view).
  void showPage(IslandView page, double now);
  // The page on which it starts, without animation.
  void resetPage(IslandView page);
  IslandView currentPage() const { return current_; }

  IslandHeader& header() { return header_; }
  const IslandHeader& header() const { return header_; }

  double pageOpacity(IslandView page, double now) const { return opacity_[index(page)].value(now); }
  // Changes whenever the page is drawn into its layer anew.
  qint64 pageLayerKey(IslandView page) const { return slots_[index(page)].layer.cacheKey(); }
  double headerOpacity(double now) const { return headerOpacity_.value(now); }

  // Builds the pages on screen from the store, tells pages that have faded
  // out, and draws.
  void paint(QPainter& painter, double now);
  // The header alone (over the file-drop animation).
  void paintHeader(QPainter& painter, double now) const;
  bool isAnimating(double now) const;
  // Whether the current page's layer waits to be drawn, or a moment it asked
  // to be drawn at has passed or comes by `until` (the next frame), and
  // drawing it: done between frames, so that the frames of a change of page,
  // of the island opening or of a page's own step only copy it. A moment
  // still to come is drawn as it will be then, and shown from then on.
  bool layerWanted(double now, double until) const;
  void prepareLayer(double devicePixelRatio, double now, double until);
  // The earliest moment a page on screen asks to be drawn again, if any
  // (as it said when it was last drawn).
  std::optional<double> nextPageRedraw(double now) const;
  // What the pages on screen whose moment has come change, and what of them
  // is out of date otherwise (a page made anew), in content coordinates;
  // empty when nothing is. `buildPages` first makes anew the pages on
  // screen whose build changed.
  QRectF dueRedrawArea(double now) const;
  void buildPages(double now);

  // The view of a page, built from the store now.
  IslandPage& page(IslandView view);
  // The current page once it has settled (it takes input), else none.
  IslandPage* settledPage(double now);
  // The current page's drawing changed as the pointer acted on it: all of
  // it is drawn again, as when it tells so itself.
  void currentPageChanged();
  // The current page forgets where the pointer was: it comes on screen again
  // and hears of the pointer only once it has settled.
  void forgetHover();

  // Told when a page's drawing changed by itself, with the part that
  // changed in content coordinates.
  std::function<void(const QRectF&)> onPageChanged;

 private:
  struct Slot {
    IslandViewContent::Build build;
    std::unique_ptr<IslandPage> view;
    bool shown = false;  // heard `appeared`, not yet `disappeared`
    // The page drawn once, for the frames in which it fades and scales or
    // stands still, and the part of it (page coordinates) out of date.
    QImage layer;
    QRectF stale;
    // What the page said when last drawn into it: when and where it
    // changes next by itself, and whether it does at every frame.
    std::optional<double> redrawAt;
    QRectF redrawArea;
    bool everyFrame = false;
    // A moment drawn into the layer ahead of time, and the part of the
    // layer that shows it: out of date on screen once the moment comes.
    std::optional<double> aheadAt;
    QRectF aheadArea;
    // When the layer last showed the page (not its widget, drawing itself).
    double layerShownAt = -std::numeric_limits<double>::infinity();
  };
  static size_t index(IslandView v) { return static_cast<size_t>(v); }
  void paintPages(QPainter& p, double now);
  const QImage& layerOf(Slot& slot, double dpr, double now, bool leaving = false);
  QSize layerPixels(double dpr) const;
  QRectF wholeLayer() const;
  // A slot that shows its layer now, and whose page's moment has come.
  bool showsLayer(IslandView view, double now) const;
  static bool redrawDue(const Slot& slot, double now) { return slot.redrawAt && *slot.redrawAt <= now; }
  static bool aheadDue(const Slot& slot, double now) { return slot.aheadAt && *slot.aheadAt <= now; }
  // The part of the layer a page's asked-for redraw covers when drawn at
  // `now`, its edge line included.
  QRectF redrawPart(const Slot& slot, double now) const;
  // `area` drawn into the layer for the moment `at`, to be shown from then.
  static void keepAhead(Slot& slot, const QRectF& area, double at);
  void retireHiddenPages(double now);
  void appear(IslandView page, double now);

  AppState& state_;
  IslandViewContent::Services services_;
  IslandHeader header_;
  QSizeF size_;
  std::array<Slot, 17> slots_;
  std::array<AnimatedValue, 17> opacity_;
  std::array<AnimatedValue, 17> scale_;
  AnimatedValue headerOpacity_{1};
  IslandView current_ = IslandView::overview;
};
