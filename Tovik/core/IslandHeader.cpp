/*
 * Arranges, paints and hit-tests one row of tabs, a central level capsule and three buttons.
 * layout() stores the rectangles that painting, hover and clicks all read, so it has to run before
 * them and again when the width changes. Tabs and buttons share one run of control numbers:
 * controlAt() turns a point into a number, and activate() passes that number on to the tab or to
 * press(). The caller supplies the time as `now` and can ask isAnimating() whether the capsule or
 * its level is still moving.
 */
#include "IslandHeader.h"

#include <QPainter>

#include "AppState.h"
#include "Color.h"
#include "DeskToolsNotification.h"
#include "NotificationCenter.h"
#include "SymbolIcons.h"

namespace {

constexpr double tabsLeading = 14;
constexpr double tabSpacing = 5;
constexpr double buttonsTrailing = 16;
constexpr double buttonSpacing = 14;
constexpr double buttonPointSize = 14;
constexpr double buttonWidth = 18;
constexpr double buttonHeight = 22;
constexpr double hudPaddingX = 12;
constexpr double hudPaddingY = 5;
constexpr Motion hudMotion = Motion::spring(0.25, 0.8);

// Built on first use and kept, so painting does not parse the hex text again.
const QColor& brightColor() {
  static const QColor c = Color::hex(u"#F5F6F8");
  return c;
}
const QColor& dimColor() {
  static const QColor c = Color::hex(u"#8E939C");
  return c;
}

}  // namespace

// The order of tabs_ fixes their control numbers. The symbols are held as plain pointers to what
// SymbolIcons::named() returns by reference: the header does not own them, and they must outlive
// it.
IslandHeader::IslandHeader(AppState& state, NotificationCenter& notifications)
    : state_(state),
      notifications_(notifications),
      tabs_{TabButton("house.fill", IslandView::overview, nullptr, "Overview"),
            TabButton("tray.full.fill", IslandView::upload, "File shelf"),
            TabButton("doc.on.clipboard", IslandView::clipboard, nullptr, "Clipboard"),
            TabButton(nullptr, IslandView::agents, "Tovik Team")},
      teleprompter_(&SymbolIcons::named(u"text.alignleft")),
      gear_(&SymbolIcons::named(u"gearshape")),
      gearFilled_(&SymbolIcons::named(u"gearshape.fill")),
      speaker_(&SymbolIcons::named(u"speaker.wave.2")),
      speakerSlash_(&SymbolIcons::named(u"speaker.slash")) {}

void IslandHeader::layout(double width) {
  width_ = width;
  const double y = (height - TabButton::labelHeight) / 2;
  double x = tabsLeading;
  for (TabButton& tab : tabs_) {
    tab.rect = QRectF(x, y, TabButton::labelWidth, TabButton::labelHeight);
    x += TabButton::labelWidth + tabSpacing;
  }
  // The loop leaves x one gap beyond the last tab; taking the gap back gives that tab's real right
  // edge, which hudRect() needs for centring.
  tabsRight_ = x - tabSpacing;
  double right = width - buttonsTrailing;
  // Placed from the right edge inward, so the last button comes first. At width 640 sound spans
  // 606 to 624, settings 574 to 592 and teleprompter 542 to 560.
  for (int i = 2; i >= 0; --i) {
    buttonRects_[i] = QRectF(right - buttonWidth, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
    right -= buttonWidth + buttonSpacing;
  }
}

void IslandHeader::setHud(const std::optional<NotchHUD>& hud, double now) {
  if (hud) {
    // Only when the capsule is fully gone is the level reset outright; one still springing out
    // goes through show() with the time. This reads hasHud_ as it was before the call, so it must
    // stay ahead of the update below.
    if (!hasHud_ && hudShown_.value(now) <= 0) hudLevel_.reset(*hud);
    else hudLevel_.show(*hud, now);
  }
  // The spring starts only when a notice appears or goes, so a stream of new levels does not
  // restart it. With none, hudLevel_ is left alone and paintHud() still has a level to draw on the
  // way out.
  if (hud.has_value() != hasHud_) {
    hasHud_ = hud.has_value();
    hudShown_.animate(hasHud_ ? 1 : 0, hudMotion, now);
  }
}

QRectF IslandHeader::hudRect() const {
  const QSizeF level = hudLevel_.size(hudBarWidth);
  const QSizeF capsule(level.width() + 2 * hudPaddingX, level.height() + 2 * hudPaddingY);
  // The two flexible spacers share the room between tabs and buttons.
  const double centre = (tabsRight_ + buttonRects_[0].left()) / 2;
  return {centre - capsule.width() / 2, (height - capsule.height()) / 2, capsule.width(), capsule.height()};
}

bool IslandHeader::isAnimating(double now) const { return !hudShown_.isSettled(now) || hudLevel_.isAnimating(now); }

void IslandHeader::paint(QPainter& p, double now) const {
  paintTabs(p);
  paintHud(p, now);
  paintButtons(p);
}

void IslandHeader::paintTabs(QPainter& p) const {
  for (const TabButton& tab : tabs_) tab.paint(p, state_);
}

void IslandHeader::paintHud(QPainter& p, double now) const {
  const double shown = hudShown_.value(now);
  if (shown <= 0.001) return;
  const QRectF capsule = hudRect();
  p.save();
  // The spring can pass 1, so the opacity is capped while the scale may briefly exceed full size.
  // Multiplying keeps a fade the caller has already set on the painter.
  p.setOpacity(p.opacity() * std::min(shown, 1.0));
  // Springs in from 90 % about its centre.
  const double scale = 0.9 + 0.1 * shown;
  // Moving the centre to the origin, scaling and moving back keeps the centre in place. At shown
  // 0.5 the capsule is drawn at 0.95 of its size.
  p.translate(capsule.center());
  p.scale(scale, scale);
  p.translate(-capsule.center());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 20));  // white at 0.08
  p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  hudLevel_.paint(p, QPointF(capsule.left() + hudPaddingX, capsule.top() + hudPaddingY), hudBarWidth, now);
  p.restore();
}

const Symbol& IslandHeader::buttonSymbol(Button button) const {
  switch (button) {
    case Button::teleprompter: return *teleprompter_;
    case Button::settings: return state_.view() == IslandView::settings ? *gearFilled_ : *gear_;
    case Button::sound: return state_.soundEnabled() ? *speaker_ : *speakerSlash_;
  }
  return *gear_;
}

// Sound stays dim in both states; its symbol alone tells on from off.
QColor IslandHeader::buttonColor(Button button) const {
  switch (button) {
    case Button::teleprompter: return state_.view() == IslandView::teleprompter ? brightColor() : dimColor();
    case Button::settings: return state_.view() == IslandView::settings ? brightColor() : dimColor();
    case Button::sound: return dimColor();
  }
  return dimColor();
}

void IslandHeader::paintButtons(QPainter& p) const {
  const double box = SymbolIcons::boxForPointSize(buttonPointSize);
  for (Button b : {Button::teleprompter, Button::settings, Button::sound}) {
    const QRectF r = buttonRect(b);
    buttonSymbol(b).draw(p, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box), buttonColor(b));
  }
}

bool IslandHeader::hover(std::optional<QPointF> p) {
  bool changed = false;
  // No early exit: a pointer going straight from one tab to the next must clear the first and mark
  // the second in one pass. Without a point, every tab is cleared.
  for (TabButton& tab : tabs_) {
    const bool over = p && tab.rect.contains(*p);
    if (over != tab.isHovered) {
      tab.isHovered = over;
      changed = true;
    }
  }
  return changed;
}

bool IslandHeader::click(QPointF p) {
  const int control = controlAt(p);
  if (control < 0) return false;
  activate(control);
  return true;
}

QRectF IslandHeader::controlRect(int control) const {
  if (isTab(control)) return tabs_[static_cast<size_t>(control)].rect;
  // Control 4 becomes button 0. A negative number wraps to a huge one here, and the check below
  // rejects it along with 7 and above, giving an empty rectangle.
  const size_t button = static_cast<size_t>(control) - tabs_.size();
  return control >= 0 && button < buttonRects_.size() ? buttonRects_[button] : QRectF();
}

QString IslandHeader::accessibleName(int control) const {
  if (isTab(control)) return tabs_[static_cast<size_t>(control)].accessibleName();
  const size_t button = static_cast<size_t>(control) - tabs_.size();
  return control >= 0 && button < buttonRects_.size() ? buttonToolTip(static_cast<Button>(button)) : QString();
}

void IslandHeader::activate(int control) {
  if (isTab(control)) {
    tabs_[static_cast<size_t>(control)].activate(state_);
    return;
  }
  const size_t button = static_cast<size_t>(control) - tabs_.size();
  if (control >= 0 && button < buttonRects_.size()) press(static_cast<Button>(button));
}

void IslandHeader::press(Button button) {
  switch (button) {
    case Button::teleprompter: notifications_.post(NotificationName::openTeleprompter); break;
    case Button::settings: state_.view.set(IslandView::settings); break;
    // The store saves the preference as it is set.
    case Button::sound: state_.soundEnabled.set(!state_.soundEnabled()); break;
  }
}

QString IslandHeader::buttonToolTip(Button button) const {
  switch (button) {
    case Button::teleprompter: return QStringLiteral("Open teleprompter");
    case Button::settings: return QStringLiteral("Settings");
    case Button::sound: return state_.soundEnabled() ? QStringLiteral("Mute Tovik") : QStringLiteral("Unmute Tovik");
  }
  return {};
}

QString IslandHeader::toolTipAt(QPointF p) const {
  const int control = controlAt(p);
  if (isTab(control)) return tabs_[static_cast<size_t>(control)].toolTip();
  // A button's accessible name is its tool tip, so both follow the sound state; a tab keeps the
  // two apart.
  return control < 0 ? QString() : accessibleName(control);
}

int IslandHeader::controlAt(QPointF p) const {
  // The gaps between controls belong to none of them, so a point there falls through to -1 and
  // click() reports a miss.
  for (int i = 0; i < controlCount; ++i)
    if (controlRect(i).contains(p)) return i;
  return -1;
}
