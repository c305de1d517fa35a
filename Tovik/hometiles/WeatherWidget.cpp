/*
 * Draws the weather tile and supplies its button and tooltip, all from one three-way state that is
 * worked out afresh from the app setting and the store on each call. Painting, controls and
 * tooltip each ask for that state first, and the place and reading are dereferenced together only
 * where it says a reading is at hand. The widget caches no weather, so a change in the store or
 * the setting shows at the next call.
 */
#include "WeatherWidget.h"

#include <QFontMetricsF>
#include <QStringList>
#include <array>

#include "AppState.h"
#include "HomeMetric.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PageStyle.h"
#include "SkeletonFormat.h"

namespace {
constexpr double spacing = 6;
const QString caption = QStringLiteral("Weather");
const QString captionIcon = QStringLiteral("cloud.sun");
// A function and not a constant, so that no QFont is built during static initialisation, before
// the application object exists.
QFont messageFont() { return PageStyle::font(13, QFont::DemiBold); }
}  // namespace

// The order of the tests carries a guarantee: `reading` means that both a place and a weather
// value are present, which paint() and toolTip() rely on when they dereference them. A reading
// still in the store while the weather is switched off gives `offOrNoPlace`.
WeatherWidget::State WeatherWidget::state(bool enabled, const WeatherStore& store) {
  if (!enabled || !store.place()) return State::offOrNoPlace;
  return store.weather() ? State::reading : State::waiting;
}

// The enumerator's value is the index, so the words must keep the order of Condition, and a new
// condition needs its word here: operator[] does not check the range. The array is static because
// callers get a reference into it.
const QString& WeatherWidget::word(WeatherStore::Condition condition) {
  static const std::array<QString, 8> words{
      QStringLiteral("Clear"), QStringLiteral("Partly cloudy"), QStringLiteral("Cloudy"), QStringLiteral("Fog"),
      QStringLiteral("Drizzle"), QStringLiteral("Rain"), QStringLiteral("Snow"), QStringLiteral("Thunderstorm")};
  return words[static_cast<size_t>(condition)];
}

QString WeatherWidget::hourLine(const WeatherStore::Hour& hour, const QLocale& locale) {
  return SkeletonFormat::format(hour.time.toLocalTime(), QStringLiteral("j"), locale) + QStringLiteral(": ") +
         WeatherStore::degrees(hour.temperature) + QStringLiteral(", ") + word(hour.condition);
}

QString WeatherWidget::weatherDetails(const WeatherStore::Weather& weather, const WeatherStore::Place& place,
                                      const QLocale& locale) {
  QStringList lines{place.label(), QStringLiteral("High ") + WeatherStore::degrees(weather.high) +
                                       QStringLiteral(" · Low ") + WeatherStore::degrees(weather.low)};
  // With five hours three lines are added, with two hours two, and with none the text ends at the
  // high and low. The explicit size_t is needed because the literal 3 is an int and std::min takes
  // one type.
  for (size_t i = 0; i < std::min<size_t>(3, weather.hours.size()); ++i)
    lines << hourLine(weather.hours[i], locale);
  return lines.join('\n');
}

WeatherWidget::State WeatherWidget::current() const { return state(state_.weatherEnabled(), store_); }

void WeatherWidget::paint(QPainter& p, const QRectF& rect, const QDateTime&) const {
  switch (current()) {
    case State::reading: {
      const WeatherStore::Weather& w = *store_.weather();
      HomeMetric{store_.place()->name, WeatherStore::degrees(w.temperature), WeatherStore::symbol(w.condition, w.isDay),
                 word(w.condition), TileStyle::secondaryColor()}
          .paint(p, rect);
      return;
    }
    case State::waiting: return paintWaiting(p, rect);
    case State::offOrNoPlace: return paintInvitation(p, rect);
  }
}

void WeatherWidget::paintWaiting(QPainter& p, const QRectF& rect) const {
  const QString name = store_.place() ? store_.place()->name : caption;
  // paintCaption's result is used as the caption's height, so the message gets what remains of the
  // tile below it and the gap.
  const double top = rect.top() + TileStyle::paintCaption(p, rect, captionIcon, name) + spacing;
  TileStyle::paintText(p, QRectF(rect.left(), top, rect.width(), rect.bottom() - top), store_.error().value_or(loading),
                       messageFont(), TileStyle::titleColor(), 2);
}

void WeatherWidget::paintInvitation(QPainter& p, const QRectF& rect) const {
  const double top = rect.top() + TileStyle::paintCaption(p, rect, captionIcon, caption) + spacing;
  // This state has two causes, told apart here: with the weather enabled it can only be the place
  // that is lacking.
  TileStyle::paintText(p, QRectF(rect.left(), top, rect.width(), rect.bottom() - top),
                       state_.weatherEnabled() ? chooseCity : weatherOff, messageFont(), TileStyle::titleColor());
  pill().paint(p, pillRect(rect).topLeft());
}

// The pill sits in the tile's bottom left corner at its own size: with a bottom of 100 and a pill
// 24 high, its top is 76. Painting and controls() both use this frame, so the pill is pressed
// where it is drawn.
QRectF WeatherWidget::pillRect(const QRectF& rect) const {
  const QSizeF size = pill().size();
  return {rect.left(), rect.bottom() - size.height(), size.width(), size.height()};
}

std::vector<IslandPage::Control> WeatherWidget::controls(const QRectF& rect) const {
  if (current() != State::offOrNoPlace) return {};
  // The action captures the centre's pointer and not `this`, so it does not depend on the widget
  // living on, only on the centre.
  NotificationCenter* centre = &notifications_;
  return {{QAccessible::Button, openSettings, pillRect(rect),
           [centre] { centre->post(NotificationName::openFullSettings); }, {}}};
}

QString WeatherWidget::toolTip() const {
  if (current() != State::reading) return {};
  return weatherDetails(*store_.weather(), *store_.place(), locale_);
}
