#pragma once
// The amber badge button over the resting island's wing, shown while the
// team strip has decisions waiting: a click opens the one waiting decision
// on the Team page, its lead task in Codex, or the Team page when several
// wait. Beside it, an element without drawing of its own names the strip's
// robots for assistive technology. Both belong to the island's view only
// while they show, so nothing hidden is listed there.

#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

#include "CodexAttentionBadge.h"
#include "CodexCompactStrip.h"

class NotificationCenter;
struct CodexTeam;

class IslandTeamBadge {
 public:
  using TapSource = std::function<std::optional<CodexCompactStrip::Tap>()>;

  IslandTeamBadge(QWidget& parent, NotificationCenter& notifications, TapSource tap);
  ~IslandTeamBadge();

  // Shows the badge at `frame` (the host's coordinates), or hides it.
  void place(const std::optional<QRectF>& frame, const std::optional<CodexCompactStrip::Badge>& badge);
  // Names the robots drawn at `frame`, or takes the name away.
  void placeRobots(const std::optional<QRectF>& frame, const QString& spokenLabel);
  CodexAttentionBadge& button() { return *button_; }
  QWidget& robots() { return *robots_; }

  // What a tap does, with the team's actions.
  static void open(const CodexCompactStrip::Tap& tap, const CodexTeam* team, NotificationCenter& notifications);

 private:
  void show(QWidget& widget, const QRectF& frame);
  void hide(QWidget& widget);

  QPointer<QWidget> host_;
  QPointer<CodexAttentionBadge> button_;
  QPointer<QWidget> robots_;
};
