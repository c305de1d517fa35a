#pragma once
// The frame every home tile shares: the dark rounded background, the border
// that brightens under the pointer, the page a tap opens and the kind menu
// of a secondary click; and the one place that maps a kind to its content.

#include <QDateTime>
#include <QLocale>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "HomeWidget.h"
#include "IslandView.h"
#include "TileContent.h"

class AppState;
class BatteryMonitor;
class CalendarStore;
class ClipboardHistory;
class ShelfStore;
class NotificationCenter;
class NowPlaying;
class QMenu;
class QPainter;
class WeatherStore;

namespace HomeTile {

inline constexpr double cornerRadius = 18;
inline constexpr double borderOpacity = 0.04;
inline constexpr double hoverBorderOpacity = 0.09;

// What the tiles read.
struct Sources {
  AppState& state;
  NotificationCenter& notifications;
  CalendarStore& calendar;
  NowPlaying& player;
  BatteryMonitor& battery;
  WeatherStore& weather;
  QLocale locale;
  // None: the app's.
  ShelfStore* shelf = nullptr;
  ClipboardHistory* clipboard = nullptr;
  std::function<void(const QString&)> playSound = {};
  std::function<QDateTime()> wallClock = {};
  // Drags a shelf copy out of the island.
  std::function<void(const QUrl&)> startDrag = {};

  ShelfStore& shelfStore() const;
  ClipboardHistory& clipboardHistory() const;
};

// The page a tap opens, or none: the clock and meeting open the up-next page
// while a meeting is known, now playing its page while a track is known, the
// shelf the upload page, the clipboard its page.
std::optional<IslandView> detailView(HomeWidget widget, bool hasNextMeeting, bool hasTrack);

// The content inside the frame's padding: 14 across (12 for now playing)
// and 12 down.
QRectF contentRect(const QRectF& tile, HomeWidget widget);

void paintFrame(QPainter& painter, const QRectF& tile, bool hover);

// The kind of a slot's content. A kind whose content is not built yet
// shows its symbol and title.
std::unique_ptr<TileContent> content(HomeWidget widget, const Sources& sources);

// The menu of slot 1 or 2: a disabled "Tile N" title, then every kind with
// the checkmark at the slot's setting (not the kind it resolved to);
// choosing one calls `choose`.
std::unique_ptr<QMenu> menu(int slot, HomeWidget setting, std::function<void(HomeWidget)> choose);

}  // namespace HomeTile
