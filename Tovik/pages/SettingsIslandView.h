#pragma once
// The compact settings page (`settings`): three rows inside the island, the
// sound (volume slider and switch), the auto-close delay (a choice of
// AppState::autoCloseChoices) and a way into the full settings window. It
// keeps no state of its own: each control shows the store's value and
// writes the store, which saves it and applies it, so the settings window
// and this page always agree.

#include <functional>
#include <optional>
#include <vector>

#include "IslandPage.h"
#include "MiniSegmented.h"
#include "MiniSlider.h"
#include "MiniSwitch.h"
#include "Published.h"

class AppState;
class NotificationCenter;

class SettingsIslandView : public IslandPage {
 public:
  static constexpr double leadingInset = 96;
  static constexpr double trailingInset = 18;
  static constexpr double sliderWidth = 96;
  static constexpr double sliderSpacing = 12;
  // The slider's opacity while sound is off.
  static constexpr double dimmedOpacity = 0.35;

  // `now` is the container's clock, for the controls' springs.
  SettingsIslandView(AppState& state, NotificationCenter& notifications, std::function<double()> now);

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void drag(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  std::optional<double> nextRedraw(double now) const override;

  // Frames, in page coordinates.
  QRectF rowRect(int row) const;  // 0 sound, 1 auto-close, 2 all settings
  QRectF sliderRect() const;
  QRectF switchRect() const;
  QRectF segmentedRect() const;

 private:
  enum class Grab { none, slider, soundSwitch, segment, allSettings };
  struct Target {
    Grab grab = Grab::none;
    size_t segment = 0;
  };

  Target targetAt(QPointF at) const;
  void act(const Target& target) const;
  void setVolumeAt(QPointF at);
  std::optional<size_t> selectedChoice() const;
  void paintSoundRow(QPainter& p, double now) const;

  AppState& state_;
  NotificationCenter& notifications_;
  std::function<double()> now_;
  MiniSlider slider_;
  MiniSwitch switch_;
  MiniSegmented segmented_;
  Target grabbed_;
  std::vector<Subscription> subscriptions_;
};
