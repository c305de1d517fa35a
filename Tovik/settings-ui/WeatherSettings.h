#pragma once
// The "Weather" group's content: the weather switch and, while it is on,
// the city field with "Set", the search's progress, the store's error or the
// chosen place, and what the weather sends where. Only Return and "Set"
// reach the store; the field keeps what was typed.

#include <QWidget>
#include <vector>

#include "Published.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class WeatherStore;

class WeatherSettings : public QWidget {
 public:
  WeatherSettings(Published<bool>& weatherEnabled, WeatherStore& weather, QWidget* parent = nullptr);

 private:
  void render();

  Published<bool>& enabled_;
  WeatherStore& weather_;
  QWidget* details_;
  QLineEdit* city_;
  QPushButton* set_;
  QProgressBar* progress_;
  QLabel* line_;
  std::vector<Subscription> subscriptions_;
};
