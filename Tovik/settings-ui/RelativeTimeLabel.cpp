#include "RelativeTimeLabel.h"

#include <algorithm>
#include <cmath>

#include "SettingsView.h"

RelativeTimeLabel::RelativeTimeLabel(Wording wording, std::function<double()> now, QWidget* parent)
    : QLabel(parent), wording_(std::move(wording)), now_(std::move(now)) {
  nextWording_.setSingleShot(true);
  connect(&nextWording_, &QTimer::timeout, this, [this] { update(); });
}

void RelativeTimeLabel::reword() {
  const double now = now_();
  const QString text = wording_.text(now);
  if (text != this->text()) setText(text);
  const std::optional<double> moment = wording_.moment ? wording_.moment() : std::nullopt;
  if (!moment || !isVisible()) {
    nextWording_.stop();
    return;
  }
  // A little late rather than early: the new wording is then certain.
  constexpr double slack = 0.02;
  constexpr double longest = 86400;  // within what a timer holds
  const double wait = std::min(untilRewording(*moment, now) + slack, longest);
  nextWording_.start(static_cast<int>(std::ceil(wait * 1000)));
}

double RelativeTimeLabel::untilRewording(double moment, double now) {
  const double age = std::fabs(now - moment);
  const double unit = SettingsView::relativeUnit(age);
  const double into = std::fmod(age, unit);
  if (now >= moment) return unit - into;
  // Counting down ("in 3 days"), it changes as the part unit is used up.
  return into > 0 ? into : unit;
}

void RelativeTimeLabel::paintEvent(QPaintEvent* event) {
  reword();
  QLabel::paintEvent(event);
}

void RelativeTimeLabel::hideEvent(QHideEvent* event) {
  nextWording_.stop();
  QLabel::hideEvent(event);
}
