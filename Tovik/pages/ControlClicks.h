#pragma once
// Clicks on a painted page's controls: a press on a control is taken, and
// the control acts when the press is released over it again; sliding off
// cancels. Pages keep one and pass it their current controls.

#include <optional>
#include <vector>

#include "IslandPage.h"

class ControlClicks {
 public:
  static std::optional<IslandPage::Control> at(const std::vector<IslandPage::Control>& controls, QPointF point);

  // True when a control took the press.
  bool press(const std::vector<IslandPage::Control>& controls, QPointF point);
  void release(const std::vector<IslandPage::Control>& controls, QPointF point);
  bool isPressed() const { return pressed_.has_value(); }

 private:
  std::optional<IslandPage::Control> pressed_;
};
