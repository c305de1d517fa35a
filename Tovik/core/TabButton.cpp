/*
 * Draws one header tab and opens its page. Nothing about selection is stored: paint asks
 * labelColor, which asks isOn, and each reads the view from the AppState passed in. The dot is
 * decided separately, so it can sit on a lit tab. The tab's owner sets rect and isHovered, which
 * painting relies on.
 */
#include "TabButton.h"

#include <QPainter>

#include "AppState.h"
#include "CodexTeamTabIcon.h"
#include "Color.h"
#include "SymbolIcons.h"

namespace {
const QColor& selectedColor() {
  static const QColor c = Color::hex(u"#F5F6F8");
  return c;
}
const QColor& hoveredColor() {
  static const QColor c = Color::hex(u"#B0B5BE");
  return c;
}
const QColor& idleColor() {
  static const QColor c = Color::hex(u"#8E939C");
  return c;
}
const QColor& dotColor() {
  static const QColor c = Color::hex(u"#EDC48D");
  return c;
}
}  // namespace

// A tool tip wins over accessibleName, and with neither the name is empty. accessibleName_ reads
// toolTip_, so toolTip_ must stay declared before it in the class.
TabButton::TabButton(const char* icon, IslandView page, const char* toolTip, const char* accessibleName)
    : icon_(icon ? &SymbolIcons::named(QString::fromLatin1(icon)) : nullptr),
      page_(page),
      toolTip_(toolTip ? QString::fromUtf8(toolTip) : QString()),
      accessibleName_(toolTip ? toolTip_ : QString::fromUtf8(accessibleName ? accessibleName : "")) {}

bool TabButton::isOn(const AppState& state) const {
  const IslandView view = state.view();
  if (page_ == IslandView::overview) return IslandViews::isHome(view);
  if (page_ == IslandView::agents && view == IslandView::attention) return true;
  return view == page_;
}

bool TabButton::showsAttentionDot(const AppState& state) const {
  return page_ == IslandView::agents && state.codexAttention().has_value() && state.view() != IslandView::attention;
}

QColor TabButton::labelColor(const AppState& state) const {
  if (isOn(state)) return selectedColor();
  return isHovered ? hoveredColor() : idleColor();
}

void TabButton::activate(AppState& state) const {
  // Runs while the state still holds the old view.
  if (preAction) preAction();
  state.view.set(page_);
}

void TabButton::paint(QPainter& p, const AppState& state) const {
  const QColor color = labelColor(state);
  if (icon_) {
    const double box = SymbolIcons::boxForPointSize(iconPointSize);
    icon_->draw(p, QRectF(rect.center().x() - box / 2, rect.center().y() - box / 2, box, box), color);
  } else {
    CodexTeamTabIcon::paint(p, QRectF(rect.center().x() - 8, rect.center().y() - 8, 16, 16), color);
  }
  if (showsAttentionDot(state)) {
    // Over the icon's top-right corner, 3 points right and 2 up.
    const double iconRight = rect.center().x() + 8;
    const double iconTop = rect.center().y() - 8;
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    // With the centre at (15, 11) the corner is (23, 3), so the dot spans x 24 to 28 and y -1 to
    // 3, centred on (26, 1).
    p.drawEllipse(QRectF(iconRight - 2 + 3, iconTop - 2 - 2, 4, 4));
  }
}
