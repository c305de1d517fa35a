/*
 * Draws the clipboard tile in one of three states, worked out afresh from the setting and the
 * history on each call. Painting and the control list take the pill's label and rectangle from the
 * same helpers, so the pressable area matches the drawn pill at the same moment. Copying stores
 * the time when the "Copied" marker ends; the pill compares it with the moment drawn, and
 * nextChange() reports it so that the tile can be redrawn then.
 */
#include "ClipboardWidget.h"

#include <QFontMetricsF>

#include "AppState.h"
#include "ClipboardRow.h"
#include "PageStyle.h"
#include "PageTexts.h"

namespace {
constexpr double spacing = 6;
const QString captionIcon = QStringLiteral("doc.on.clipboard");
const QString captionText = QStringLiteral("Clipboard");
const QString blip = QStringLiteral("new-blip");
QFont titleFont() { return PageStyle::font(13, QFont::DemiBold); }
}  // namespace

ClipboardWidget::ClipboardWidget(AppState& state, ClipboardHistory& history, Services services)
    : state_(state), history_(history), services_(std::move(services)) {}

// The setting is tested first, so a history that still holds items reads as off while it is
// disabled.
ClipboardWidget::State ClipboardWidget::state() const {
  if (!state_.clipboardEnabled()) return State::off;
  return history_.items().isEmpty() ? State::empty : State::newest;
}

// The end is exclusive: a tile drawn exactly at copiedUntil_, the moment nextChange() reports,
// already shows "Copy again".
bool ClipboardWidget::showsCopied(const QDateTime& at) const { return copiedUntil_ && at < *copiedUntil_; }

TileStyle::Pill ClipboardWidget::pill(const QDateTime& at) const {
  if (state() == State::off) return {PageTexts::turnOn, std::nullopt, false};
  if (showsCopied(at)) return {PageTexts::copied, QStringLiteral("checkmark"), false};
  return {copyAgain, QStringLiteral("doc.on.doc"), false};
}

// The width follows the label shown at that moment, so the rectangle must be asked for with the
// same time as the drawing.
QRectF ClipboardWidget::pillRect(const QRectF& rect, const QDateTime& at) const {
  const QSizeF size = pill(at).size();
  return {rect.left(), rect.bottom() - size.height(), size.width(), size.height()};
}

void ClipboardWidget::paint(QPainter& p, const QRectF& rect, const QDateTime& now) const {
  const double captionH = TileStyle::paintCaption(p, rect, captionIcon, captionText);
  const auto& items = history_.items();
  if (!items.isEmpty()) {
    const QString age = ClipboardHistory::ago(items.front().date, now);
    const QFont font = PageStyle::font(10.5);
    // Measured so that the age can end flush with the tile's right edge.
    const double w = QFontMetricsF(font).horizontalAdvance(age);
    TileStyle::paintText(p, QRectF(rect.right() - w, rect.top(), w, captionH), age, font, TileStyle::dimColor());
  }
  const double top = rect.top() + captionH + spacing;
  // A tile too low for its caption gets a body of zero height instead of a negative one.
  const QRectF body(rect.left(), top, rect.width(), std::max(0.0, rect.bottom() - top));
  switch (state()) {
    case State::off:
      TileStyle::paintText(p, body, offTitle, titleFont(), TileStyle::titleColor());
      pill(now).paint(p, pillRect(rect, now).topLeft());
      return;
    // Taking front() is allowed here because state() reports newest only for a history with items.
    case State::newest:
      TileStyle::paintText(p, body, ClipboardRow::joinedLines(items.front().text), PageStyle::font(12),
                           PageStyle::rowLabel(), 2);
      pill(now).paint(p, pillRect(rect, now).topLeft());
      return;
    case State::empty: {
      TileStyle::paintText(p, body, PageTexts::clipboardEmptyTitle, titleFont(), TileStyle::titleColor());
      const QFont detail = PageStyle::font(11);
      const double h = QFontMetricsF(detail).height();
      TileStyle::paintText(p, QRectF(rect.left(), rect.bottom() - h, rect.width(), h), emptyDetail, detail,
                           TileStyle::dimColor());
      return;
    }
  }
}

// The actions keep a pointer to this widget, so they must not run after it is destroyed. The
// const_cast lets this const query hand out actions that change the widget.
std::vector<IslandPage::Control> ClipboardWidget::controls(const QRectF& rect) const {
  auto* self = const_cast<ClipboardWidget*>(this);
  const QDateTime now = services_.wallClock();
  switch (state()) {
    case State::off: return {{QAccessible::Button, pill(now).title, pillRect(rect, now), [self] { self->turnOn(); }, {}}};
    case State::newest:
      return {{QAccessible::Button, pill(now).title, pillRect(rect, now), [self] { self->copyNewest(); }, {}}};
    case State::empty: return {};
  }
  return {};
}

std::optional<QDateTime> ClipboardWidget::nextChange(const QDateTime& now) const {
  return copiedUntil_ && now < *copiedUntil_ ? copiedUntil_ : std::nullopt;
}

void ClipboardWidget::turnOn() { state_.clipboardEnabled.set(true); }

void ClipboardWidget::copyNewest() {
  // The history can have been emptied between offering the button and pressing it.
  if (history_.items().isEmpty()) return;
  history_.copy(history_.items().front());
  // The sound is optional, whereas wallClock is called without a test and must be set.
  if (services_.playSound) services_.playSound(blip);
  // The marker goes 1.2 seconds after the first press, also when pressed
  // again meanwhile.
  if (const QDateTime now = services_.wallClock(); !showsCopied(now)) copiedUntil_ = now.addMSecs(copiedMilliseconds);
}
