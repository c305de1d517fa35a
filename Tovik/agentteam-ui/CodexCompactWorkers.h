#pragma once
// The right wing of the resting island: the agent team's compact worker
// strip while workers run or reviews wait, else the live activity (a level
// notice or a banner). For now it shows only the live activity: the team's
// state is not wired to the island yet.

#include <QRectF>
#include <QStaticText>
#include <optional>

#include "NotchBanner.h"
#include "NotchHUD.h"

class QPainter;

class CodexCompactWorkers {
 public:
  // Draws centred in `frame` (its width is the wing less 12 points).
  void paint(QPainter& painter, const QRectF& frame, const std::optional<NotchHUD>& hud,
             const std::optional<NotchBanner>& banner, double opacity);

 private:
  QString bannerText_;
  QStaticText bannerLabel_;
  double labelWidth_ = -1;
};
