#include "TeamPage.h"

#include "AppState.h"
#include "CodexTeam.h"
#include "CodexTeamView.h"
#include "SymbolIcons.h"

TeamPage::TeamPage(AppState& state, const CodexTeam* team) {
  if (!team) {
    ownTeam_ = std::make_unique<CodexTeam>();
    team = ownTeam_.get();
  }
  view_ = std::make_unique<CodexTeamView>(
      *team, CodexTeamView::Services{
                 .icons = [](const QString& name, const QColor& color) { return SymbolIcons::icon(name, color); },
                 .detailsHover = [&state](bool hovered) { state.codexDetailsHovered = hovered; },
                 .visibleCountChanged = [&state](int64_t count) { state.codexVisibleWorkerCount = count; },
                 .reviewVisibilityChanged = [&state](bool visible) { state.codexReviewVisible = visible; }});
}

TeamPage::~TeamPage() = default;

QWidget* TeamPage::widget() { return view_.get(); }

void TeamPage::appeared(double) { view_->appeared(); }

void TeamPage::disappeared() { view_->disappeared(); }

// Told again at every build of the page, which is every frame that draws
// it: only a change reaches the view (a refresh of its widgets) and the
// container (a redraw of the page's layer).
void TeamPage::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  view_->setActive(active);
  changed();
}

void TeamPage::layout() { view_->resize(size().toSize()); }
