/*
 * Keeps two widgets, the badge button and a label element for the robots, and lends them to the
 * host view while they have something to show. Placing one with a frame and content parents,
 * positions and shows it; placing it without either hides and unparents it. A click asks the tap
 * source what to do at that moment and hands the answer to the team's actions or posts a
 * notification.
 */
#include "IslandTeamBadge.h"

#include "CodexTeam.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "SymbolIcons.h"

IslandTeamBadge::IslandTeamBadge(QWidget& parent, NotificationCenter& notifications, TapSource tap)
    : host_(&parent),
      button_(new CodexAttentionBadge(
          [](const QString& name, const QColor& color) { return SymbolIcons::icon(name, color); })),
      robots_(new QWidget) {
  robots_->setAttribute(Qt::WA_TransparentForMouseEvents);
  robots_->setAttribute(Qt::WA_TranslucentBackground);
  QObject::connect(button_, &QAbstractButton::clicked, button_, [&notifications, tap = std::move(tap)] {
    if (const auto now = tap()) open(*now, CodexTeam::installed(), notifications);
  });
}

IslandTeamBadge::~IslandTeamBadge() {
  // A widget on show is the host's child and is deleted with it; its pointer is then null and the
  // delete does nothing.
  delete button_.data();
  delete robots_.data();
}

void IslandTeamBadge::place(const std::optional<QRectF>& frame, const std::optional<CodexCompactStrip::Badge>& badge) {
  if (!frame || !badge) return hide(*button_);
  button_->setBadge(*badge);
  show(*button_, *frame);
}

void IslandTeamBadge::placeRobots(const std::optional<QRectF>& frame, const QString& spokenLabel) {
  if (!frame || spokenLabel.isEmpty()) return hide(*robots_);
  robots_->setAccessibleName(spokenLabel);
  show(*robots_, *frame);
}

void IslandTeamBadge::show(QWidget& widget, const QRectF& frame) {
  // setParent hides a widget, so it comes before the visibility check that shows it again.
  if (widget.parentWidget() != host_) widget.setParent(host_);
  const QRect rect = frame.toAlignedRect();
  if (widget.geometry() != rect) widget.setGeometry(rect);
  if (!widget.isVisible()) widget.show();
  // The badge lies over the robots' element.
  button_->raise();
}

void IslandTeamBadge::hide(QWidget& widget) {
  if (!widget.parentWidget()) return;
  widget.hide();
  widget.setParent(nullptr);
}

void IslandTeamBadge::open(const CodexCompactStrip::Tap& tap, const CodexTeam* team, NotificationCenter& notifications) {
  using Kind = CodexCompactStrip::Tap::Kind;
  // Handled before the null check: opening the page needs no installed team, the other taps do.
  if (tap.kind == Kind::openTeam) {
    notifications.post(NotificationName::islandExpand, QVariant::fromValue(IslandView::agents));
    return;
  }
  if (!team) return;
  const std::string id = tap.id.toStdString();
  switch (tap.kind) {
    case Kind::reviewMain:
      if (team->reviewMain) team->reviewMain(id);
      break;
    case Kind::reviewWorker:
      if (team->reviewWorker) team->reviewWorker(id);
      break;
    case Kind::openCodex:
      if (team->openCodex) team->openCodex(tap.id);
      break;
    case Kind::openTeam: break;
  }
}
