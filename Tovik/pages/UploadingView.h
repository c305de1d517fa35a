#pragma once
// The page shown while dropped files are saved to the shelf: a bar that runs
// on the clock, the file's name, and a check once the save is confirmed.

#include "IslandPage.h"

class AppState;
class IslandRuntimeActivity;

class UploadingView : public IslandPage {
 public:
  UploadingView(const AppState& state, const IslandRuntimeActivity& activity, double barLeft = 26,
                double barWidth = 448, double barTop = 65);

  void paint(QPainter& painter, double now) override;
  std::optional<double> nextRedraw(double now) const override;

 private:
  void drawBackground(QPainter& p, bool done) const;
  void drawBar(QPainter& p, double fill, double eased) const;
  void drawLabel(QPainter& p, bool done) const;

  const AppState& state_;
  const IslandRuntimeActivity& activity_;
  double barLeft_;
  double barWidth_;
  double barTop_;
};
