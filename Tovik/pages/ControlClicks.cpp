/*
 * Remembers the control under a press and runs an action if the release lands on the same one.
 */
#include "ControlClicks.h"

std::optional<IslandPage::Control> ControlClicks::at(const std::vector<IslandPage::Control>& controls, QPointF point) {
  // Later controls lie on top.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it)
    if (it->rect.contains(point)) return *it;
  return std::nullopt;
}

bool ControlClicks::press(const std::vector<IslandPage::Control>& controls, QPointF point) {
  pressed_ = at(controls, point);
  return pressed_.has_value();
}

void ControlClicks::release(const std::vector<IslandPage::Control>& controls, QPointF point) {
  const auto pressed = std::exchange(pressed_, std::nullopt);
  const auto over = at(controls, point);
  // The list may be rebuilt between press and release, so sameness is judged by name and
  // rectangle; the action run is the current one.
  if (pressed && over && over->name == pressed->name && over->rect == pressed->rect && over->action) over->action();
}
