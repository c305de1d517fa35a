#include "IslandTeamBadge.h"

#include "CodexTeam.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "SymbolIcons.h"

IslandTeamBadge::IslandTeamBadge(QWidget& parent, NotificationCenter& notifications, TapSource tap)
    : button_(new CodexAttentionBadge([](const QString& name, const QColor& color) {
        return SymbolIcons::icon(name, color);
      }, &parent)) {
  button_->hide();
  QObject::connect(button_, &QAbstractButton::clicked, button_, [&notifications, tap = std::move(tap)] {
    if (const auto now = tap()) open(*now, CodexTeam::installed(), notifications);
  });
}

IslandTeamBadge::~IslandTeamBadge() { delete button_.data(); }

void IslandTeamBadge::place(const std::optional<QRectF>& frame, const std::optional<CodexCompactStrip::Badge>& badge) {
  if (!frame || !badge) {
    button_->hide();
    return;
  }
  button_->setBadge(*badge);
  const QRect square = frame->toAlignedRect();
  if (button_->geometry() != square) button_->setGeometry(square);
  if (!button_->isVisible()) button_->show();
}

void IslandTeamBadge::open(const CodexCompactStrip::Tap& tap, const CodexTeam* team, NotificationCenter& notifications) {
  using Kind = CodexCompactStrip::Tap::Kind;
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
