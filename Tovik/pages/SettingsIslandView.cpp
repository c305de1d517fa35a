/*
 * Lays out, paints and handles input for three centred rows of settings. Painting, hit testing and
 * the accessible controls take their rectangles from the same functions, so what is seen and what
 * is pressed coincide. A press stores its target in `grabbed_`, a drag moves only the slider, and
 * a release hands the other targets to `act`. Values are written to AppState alone; its
 * subscriptions then bring the switch and the segments along and ask for a redraw.
 */
#include "SettingsIslandView.h"

#include <QPainter>

#include "AppState.h"
#include "CardBackground.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "SettingsRow.h"
#include "SymbolIcons.h"

namespace {
// The slider's right end stands for a volume of 0.2, not 1.
constexpr double volumeUpper = 0.2;
constexpr double columnHeight = 3 * SettingsRow::height + 2;  // three rows, two dividers

std::vector<QString> choiceLabels() {
  std::vector<QString> labels;
  // The cast drops any fraction, so 5.0 reads "5s". The labels keep the order of
  // `autoCloseChoices`, so one index serves both lists.
  for (double seconds : AppState::autoCloseChoices) labels.push_back(QString::number(qint64(seconds)) + u's');
  return labels;
}
}  // namespace

SettingsIslandView::SettingsIslandView(AppState& state, NotificationCenter& notifications,
                                       std::function<double()> now)
    : state_(state),
      notifications_(notifications),
      now_(std::move(now)),
      slider_(0, volumeUpper),
      switch_(state.soundEnabled()),
      segmented_(choiceLabels()) {
  // The switch gets its first value in the initialiser list; the segments get theirs here, and
  // later changes arrive through the subscriptions.
  segmented_.follow(selectedChoice(), now_());
  subscriptions_.push_back(state_.soundEnabled.subscribeToChanges([this](const bool& on) {
    switch_.follow(on, now_());
    changed();
  }));
  // The slider needs no `follow`: painting reads the volume straight from the store, so a redraw
  // is enough.
  subscriptions_.push_back(state_.soundVolume.subscribeToChanges([this](const double&) { changed(); }));
  subscriptions_.push_back(state_.autoCloseInterval.subscribeToChanges([this](const double&) {
    segmented_.follow(selectedChoice(), now_());
    changed();
  }));
}

// Exact comparison works for values set here, since `act` writes the array's own numbers. An
// interval that is not among the choices gives nullopt, and no segment counts as selected.
std::optional<size_t> SettingsIslandView::selectedChoice() const {
  for (size_t i = 0; i < AppState::autoCloseChoices.size(); ++i)
    if (AppState::autoCloseChoices[i] == state_.autoCloseInterval()) return i;
  return std::nullopt;
}

QRectF SettingsIslandView::rowRect(int row) const {
  // On a page 120 high the block of 92 starts at 14, so the rows start at 14, 45 and 76 and the
  // last ends at 106. The extra 1 per row leaves room for the divider.
  const double top = (size().height() - columnHeight) / 2 + row * (SettingsRow::height + 1);
  return {leadingInset, top, size().width() - leadingInset - trailingInset, SettingsRow::height};
}

QRectF SettingsIslandView::switchRect() const {
  const QRectF row = rowRect(0);
  return {row.right() - MiniSwitch::width, row.center().y() - MiniSwitch::height / 2, MiniSwitch::width,
          MiniSwitch::height};
}

// Placed from the right: the slider ends 12 before the switch, so a change to the switch's width
// moves both.
QRectF SettingsIslandView::sliderRect() const {
  const QRectF s = switchRect();
  return {s.left() - sliderSpacing - sliderWidth, rowRect(0).center().y() - MiniSlider::height / 2, sliderWidth,
          MiniSlider::height};
}

QRectF SettingsIslandView::segmentedRect() const {
  const QRectF row = rowRect(1);
  const QSizeF s = segmented_.size();
  return {row.right() - s.width(), row.center().y() - s.height() / 2, s.width(), s.height()};
}

void SettingsIslandView::paint(QPainter& p, double now) {
  CardBackground().paint(p, QRectF(QPointF(0, 0), size()));
  paintSoundRow(p, now);
  // The divider fills the 1-point gap that `rowRect` leaves under the row.
  SettingsRow::paintDivider(p, QRectF(rowRect(0).bottomLeft(), QSizeF(rowRect(0).width(), 1)));
  SettingsRow::paint(p, rowRect(1), QStringLiteral("timer"), PageTexts::autoClose);
  segmented_.paint(p, segmentedRect().topLeft(), now);
  SettingsRow::paintDivider(p, QRectF(rowRect(1).bottomLeft(), QSizeF(rowRect(1).width(), 1)));
  const QRectF last = rowRect(2);
  SettingsRow::paint(p, last, QStringLiteral("slider.horizontal.3"), PageTexts::allSettings);
  const double box = SymbolIcons::boxForPointSize(10);
  SymbolIcons::named(u"chevron.right")
      .draw(p, QRectF(last.right() - box, last.center().y() - box / 2, box, box), PageStyle::chevron());
}

void SettingsIslandView::paintSoundRow(QPainter& p, double now) const {
  const bool on = state_.soundEnabled();
  SettingsRow::paint(p, rowRect(0), on ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
                     PageTexts::sound);
  slider_.paint(p, sliderRect(), state_.soundVolume(), on ? 1.0 : dimmedOpacity);
  switch_.paint(p, switchRect().topLeft(), now);
}

// In the first two rows only the controls take a press, not the icon or label; the last row takes
// one over its whole frame.
SettingsIslandView::Target SettingsIslandView::targetAt(QPointF at) const {
  // While sound is off the slider takes no input at all.
  if (state_.soundEnabled() && sliderRect().contains(at)) return {Grab::slider};
  if (switchRect().contains(at)) return {Grab::soundSwitch};
  // The segments know only their own coordinates, so the point is shifted to their origin first.
  if (auto i = segmented_.optionAt(at - segmentedRect().topLeft())) return {Grab::segment, *i};
  if (rowRect(2).contains(at)) return {Grab::allSettings};
  return {};
}

bool SettingsIslandView::takesPress(QPointF at) const { return targetAt(at).grab != Grab::none; }

bool SettingsIslandView::press(QPointF at, double) {
  grabbed_ = targetAt(at);
  // The slider alone acts at once: the volume jumps to the pointer, and the drag carries on from
  // there.
  if (grabbed_.grab == Grab::slider) setVolumeAt(at);
  return grabbed_.grab != Grab::none;
}

void SettingsIslandView::drag(QPointF at, double) {
  // Sound can be switched off elsewhere in mid-drag; the volume then stays put, though the slider
  // remains grabbed.
  if (grabbed_.grab == Grab::slider && state_.soundEnabled()) setVolumeAt(at);
}

// A button acts when released over the control it was pressed on.
void SettingsIslandView::release(QPointF at, double) {
  // The grab is emptied before anything acts, so a later drag or release finds nothing held.
  const Target pressed = std::exchange(grabbed_, Target{});
  if (pressed.grab == Grab::slider || pressed.grab == Grab::none) return;
  const Target over = targetAt(at);
  // Pressing segment 0 and releasing on segment 2 changes nothing. For the other controls the
  // index is 0 on both sides and has no effect.
  if (over.grab == pressed.grab && over.segment == pressed.segment) act(pressed);
}

void SettingsIslandView::setVolumeAt(QPointF at) {
  const QRectF r = sliderRect();
  state_.soundVolume.set(slider_.valueAt(r.width(), at.x() - r.left()));
}

// Shared by the mouse and the accessible controls, so both ways do the same. The slider has no
// case to run because `setVolumeAt` has already written its value.
void SettingsIslandView::act(const Target& target) const {
  switch (target.grab) {
    case Grab::soundSwitch: state_.soundEnabled.set(!state_.soundEnabled()); break;
    case Grab::segment: state_.autoCloseInterval.set(AppState::autoCloseChoices[target.segment]); break;
    case Grab::allSettings: notifications_.post(NotificationName::openFullSettings); break;
    case Grab::slider:
    case Grab::none: break;
  }
}

std::vector<IslandPage::Control> SettingsIslandView::controls() const {
  std::vector<Control> out;
  const bool on = state_.soundEnabled();
  // The slider has no action of its own: a person drags it.
  out.push_back({QAccessible::Slider, PageTexts::sound, sliderRect(), {}, QString::number(state_.soundVolume())});
  out.push_back({QAccessible::CheckBox, PageTexts::sound, switchRect(), [this] { act({Grab::soundSwitch}); },
                 on ? QStringLiteral("on") : QStringLiteral("off")});
  const QPointF origin = segmentedRect().topLeft();
  for (size_t i = 0; i < segmented_.labels().size(); ++i)
    out.push_back({QAccessible::RadioButton, segmented_.labels()[i], segmented_.box(i).translated(origin),
                   [this, i] { act({Grab::segment, i}); }, selectedChoice() == i ? QStringLiteral("on") : QString()});
  out.push_back({QAccessible::Button, PageTexts::allSettings, rowRect(2), [this] { act({Grab::allSettings}); }, {}});
  return out;
}

// Asks for another frame at once while either spring moves; nullopt once both have settled, so a
// page at rest is not redrawn.
std::optional<double> SettingsIslandView::nextRedraw(double now) const {
  if (!switch_.isSettled(now) || !segmented_.isSettled(now)) return now;
  return std::nullopt;
}
