/*
 * Holds what the home tiles have in common, as free functions that keep no state but a cache of
 * drawn frames. A kind goes in and comes out as a content object, a padding, a page to open or a
 * menu entry. The contents get the stores by reference from Sources, so the stores have to outlive
 * them.
 */
#include "HomeTile.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "AppState.h"
#include "BatteryWidget.h"
#include "ClipboardWidget.h"
#include "ClockWidget.h"
#include "MeetingWidget.h"
#include "MusicApp.h"
#include "NowPlayingWidget.h"
#include "PageStyle.h"
#include "PaintCache.h"
#include "ShelfWidget.h"
#include "SoundEngine.h"
#include "SymbolIcons.h"
#include "TileStyle.h"
#include "WallClock.h"
#include "WeatherWidget.h"

namespace {

// A kind whose content is not built yet: its symbol and title.
class TitleOnly : public TileContent {
 public:
  explicit TitleOnly(HomeWidget widget) : widget_(widget) {}
  void paint(QPainter& p, const QRectF& rect, const QDateTime&) const override {
    TileStyle::paintCaption(p, rect, HomeWidgets::symbol(widget_), HomeWidgets::title(widget_));
  }

 private:
  HomeWidget widget_;
};

// Paints the symbol into a pixmap because a menu entry takes a QIcon. The pixmap is cleared first,
// as a new one starts with undefined pixels; the 28-wide box leaves a margin of 2 on each side.
QIcon symbolIcon(const QString& name) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  SymbolIcons::named(name).drawPaths(p, QRectF(2, 2, 28, 28), QColor(0x3A, 0x3D, 0x44));
  return QIcon(pixmap);
}

}  // namespace

// Sources does not own a store it is given: the pointer is plain and handed on as a reference.
ShelfStore& HomeTile::Sources::shelfStore() const { return shelf ? *shelf : ShelfStore::shared(); }

ClipboardHistory& HomeTile::Sources::clipboardHistory() const {
  return clipboard ? *clipboard : ClipboardHistory::shared();
}

// Expects the kind a slot resolved to: Smart itself opens nothing, even when it currently stands
// for the shelf or the clipboard.
std::optional<IslandView> HomeTile::detailView(HomeWidget widget, bool hasNextMeeting, bool hasTrack) {
  switch (widget) {
    case HomeWidget::clock:
    case HomeWidget::meeting: return hasNextMeeting ? std::optional(IslandView::upNext) : std::nullopt;
    case HomeWidget::nowPlaying: return hasTrack ? std::optional(IslandView::nowPlaying) : std::nullopt;
    case HomeWidget::shelf: return IslandView::upload;
    case HomeWidget::clipboard: return IslandView::clipboard;
    case HomeWidget::smart:
    case HomeWidget::battery:
    case HomeWidget::weather: return std::nullopt;
  }
  return std::nullopt;
}

// A tile of 200 by 120 leaves 172 by 96, or 176 by 96 for now playing.
QRectF HomeTile::contentRect(const QRectF& tile, HomeWidget widget) {
  const double across = widget == HomeWidget::nowPlaying ? 12 : 14;
  return tile.adjusted(across, 12, -across, -12);
}

void HomeTile::paintFrame(QPainter& p, const QRectF& tile, bool hover) {
  // Two tiles of one size, each plain or hovered.
  static PaintCache frames(8);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  frames.paint(p, tile, hover ? QStringLiteral("hover") : QString(), [&](QPainter& layer) {
    layer.fillPath(PageStyle::continuousRect(tile, cornerRadius), PageStyle::cardFill());
    // The border lies inside the shape.
    layer.setPen(QPen(PageStyle::white(hover ? hoverBorderOpacity : borderOpacity), 1));
    layer.setBrush(Qt::NoBrush);
    // A pen 1 wide on a path moved in by 0.5 covers the outermost unit of the card. The radius
    // shrinks by the same 0.5, to 17.5, so the line runs parallel to the card's corner.
    layer.drawPath(PageStyle::continuousRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
  });
  p.restore();
}

std::unique_ptr<TileContent> HomeTile::content(HomeWidget widget, const Sources& s) {
  switch (widget) {
    case HomeWidget::smart:
    // Smart gets the clock's content here, so a caller has to resolve it first to show any other
    // kind.
    case HomeWidget::clock: return std::make_unique<ClockWidget>(s.calendar, s.locale);
    case HomeWidget::weather: return std::make_unique<WeatherWidget>(s.state, s.weather, s.notifications, s.locale);
    case HomeWidget::nowPlaying: return std::make_unique<NowPlayingWidget>(s.player, [] { MusicApp::open(); });
    case HomeWidget::shelf: return std::make_unique<ShelfWidget>(s.shelfStore());
    case HomeWidget::clipboard: {
      ClipboardWidget::Services services{s.playSound, s.wallClock};
      // An empty std::function throws when called, so both services are filled in before the
      // widget receives them.
      if (!services.playSound) services.playSound = [](const QString& name) { SoundEngine::shared().play(name); };
      if (!services.wallClock) services.wallClock = wallClockNow;
      return std::make_unique<ClipboardWidget>(s.state, s.clipboardHistory(), std::move(services));
    }
    case HomeWidget::meeting: return std::make_unique<MeetingWidget>(s.calendar, s.state, s.locale);
    case HomeWidget::battery: return std::make_unique<BatteryWidget>(s.battery);
  }
  return std::make_unique<TitleOnly>(widget);
}

// The caller owns the menu and has to keep it alive while it is open; the actions belong to the
// menu and go with it.
std::unique_ptr<QMenu> HomeTile::menu(int slot, HomeWidget setting, std::function<void(HomeWidget)> choose) {
  auto menu = std::make_unique<QMenu>();
  QAction* title = menu->addAction(QStringLiteral("Tile %1").arg(slot));
  title->setEnabled(false);
  for (HomeWidget kind : HomeWidgets::allCases) {
    const QString icon = kind == setting ? QStringLiteral("checkmark") : HomeWidgets::symbol(kind);
    QAction* action = menu->addAction(symbolIcon(icon), HomeWidgets::title(kind));
    action->setData(static_cast<int>(kind));
    // The handler holds its own copy of `choose`, which therefore stays valid after this function
    // has returned.
    QObject::connect(action, &QAction::triggered, [choose, kind] { choose(kind); });
  }
  return menu;
}
