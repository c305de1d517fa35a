/*
 * The constructor builds the widgets once; from then on render() alone brings them in line with
 * the state. Typing in the field and changes of the switch, place, error or search flag all lead
 * to render(), which reads everything anew, so it need not know what changed. Input goes the other
 * way, through setCity on the store.
 */
#include "WeatherSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "SettingsText.h"
#include "SettingsWidgets.h"
#include "WeatherStore.h"

namespace W = SettingsWidgets;

namespace {
const QString cityPrompt = QStringLiteral("City (e.g. Mumbai)");
const QString setText = QStringLiteral("Set");
const QString showing = QStringLiteral("Showing weather for ");
const QString source = QStringLiteral(
    "Uses Open-Meteo. Searches send your city name; forecasts send the selected city's coordinates. Refreshes every "
    "30 minutes while enabled. No location permission is used.");
}  // namespace

WeatherSettings::WeatherSettings(Published<bool>& weatherEnabled, WeatherStore& weather, QWidget* parent)
    : QWidget(parent), enabled_(weatherEnabled), weather_(weather) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  stack->addWidget(W::toggle(SettingsText::showWeather, weatherEnabled, this, subscriptions_));

  details_ = new QWidget(this);
  auto* items = new QVBoxLayout(details_);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  city_ = new QLineEdit(weather.place() ? weather.place()->name : QString(), details_);
  city_->setCursorPosition(0);  // a long place name is read from its start
  city_->setPlaceholderText(cityPrompt);
  city_->setAccessibleName(cityPrompt);
  city_->setFixedWidth(200);
  set_ = W::button(setText, details_, [this] { weather_.setCity(city_->text()); });
  progress_ = new QProgressBar(details_);
  // An empty range makes Qt draw a busy indicator, which suits a search of unknown length.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(32, 8);
  progress_->setAccessibleName(QStringLiteral("Searching"));
  row->addWidget(city_);
  row->addWidget(set_);
  row->addWidget(progress_);
  row->addStretch();
  items->addLayout(row);
  line_ = W::text({}, 11, true, details_);
  items->addWidget(line_);
  items->addWidget(W::text(source, 11, true, details_));
  stack->addWidget(details_);

  connect(city_, &QLineEdit::returnPressed, this, [this] { weather_.setCity(city_->text()); });
  connect(city_, &QLineEdit::textChanged, this, [this] { render(); });
  // The new value is ignored, as render() reads the state itself; the generic parameter lets one
  // lambda serve published values of different types.
  auto redraw = [this](const auto&) { render(); };
  subscriptions_.push_back(enabled_.subscribeToChanges(redraw));
  subscriptions_.push_back(weather_.place.subscribeToChanges(redraw));
  subscriptions_.push_back(weather_.error.subscribeToChanges(redraw));
  subscriptions_.push_back(weather_.searching.subscribeToChanges(redraw));
  // Gives the line, the button and the progress bar their first state, without waiting for a
  // change.
  render();
}

void WeatherSettings::render() {
  details_->setVisible(enabled_());
  const bool searching = weather_.searching();
  // Blank input counts as empty: two spaces trim to nothing and leave "Set" disabled, as does a
  // running search.
  set_->setEnabled(!city_->text().trimmed().isEmpty() && !searching);
  progress_->setVisible(searching);
  // An error wins over a place when both are there. The place branch clears the style sheet, or
  // the red of an earlier error would stay; with neither, the old text remains but the line is
  // hidden below.
  if (const auto& error = weather_.error()) {
    line_->setText(*error);
    line_->setStyleSheet(QStringLiteral("color: red;"));
  } else if (const auto& place = weather_.place()) {
    line_->setText(showing + place->label());
    line_->setStyleSheet({});
  }
  line_->setVisible(weather_.error() || weather_.place());
}
