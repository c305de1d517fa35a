#pragma once
// The weather tile: the chosen place's temperature and condition, a loading
// or error line while no reading is at hand, and a way to the settings while
// the weather is off or no place is chosen.

#include <QLocale>

#include "TileContent.h"
#include "TileStyle.h"
#include "WeatherStore.h"

class AppState;
class NotificationCenter;

class WeatherWidget : public TileContent {
 public:
  enum class State { reading, waiting, offOrNoPlace };

  static inline const QString loading = QStringLiteral("Loading…");
  static inline const QString chooseCity = QStringLiteral("Choose your city");
  static inline const QString weatherOff = QStringLiteral("Weather is off");
  static inline const QString openSettings = QStringLiteral("Open Settings");

  WeatherWidget(const AppState& state, const WeatherStore& store, NotificationCenter& notifications, QLocale locale)
      : state_(state), store_(store), notifications_(notifications), locale_(std::move(locale)) {}

  static State state(bool enabled, const WeatherStore& store);
  // "Partly cloudy", "Thunderstorm".
  static const QString& word(WeatherStore::Condition condition);
  // "3 PM: 21°, Clear": the hour in the user's time zone, by the locale.
  static QString hourLine(const WeatherStore::Hour& hour, const QLocale& locale);
  // The place's label, "High 24° · Low 12°", then up to three hour lines.
  static QString weatherDetails(const WeatherStore::Weather& weather, const WeatherStore::Place& place,
                                const QLocale& locale);

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const override;
  QString toolTip() const override;

 private:
  State current() const;
  // The pill's frame in the off or no-place state.
  QRectF pillRect(const QRectF& rect) const;
  void paintWaiting(QPainter& painter, const QRectF& rect) const;
  void paintInvitation(QPainter& painter, const QRectF& rect) const;

  TileStyle::Pill pill() const { return {openSettings, std::nullopt, false}; }

  const AppState& state_;
  const WeatherStore& store_;
  NotificationCenter& notifications_;
  QLocale locale_;
};
