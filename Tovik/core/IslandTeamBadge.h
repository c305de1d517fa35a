#pragma once
// The amber badge button over the resting island's wing, shown while the
// team strip has decisions waiting: a click opens the one waiting decision
// on the Team page, its lead task in Codex, or the Team page when several
// wait.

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

  // Shows the badge at `frame` (the parent's coordinates), or hides it.
  void place(const std::optional<QRectF>& frame, const std::optional<CodexCompactStrip::Badge>& badge);
  CodexAttentionBadge& button() { return *button_; }

  // What a tap does, with the team's actions.
  static void open(const CodexCompactStrip::Tap& tap, const CodexTeam* team, NotificationCenter& notifications);

 private:
  QPointer<CodexAttentionBadge> button_;
};
