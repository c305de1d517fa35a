// The settings view's own groups: home tiles, sound, behaviour, hot key and
// updates, each bound to the store or the update checker.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <cmath>
#include <iterator>

#include "AppState.h"
#include "BreakReminder.h"
#include "HomeWidget.h"
#include "RelativeTimeLabel.h"
#include "SettingsText.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "ShortcutRecorderButton.h"
#include "UpdateChecker.h"
#include "UserDefaults.h"

namespace T = SettingsText;
namespace W = SettingsWidgets;

namespace {

// The volume that counts as 100 %. With 1000 steps per unit the slider runs from 0 to 200, and one
// position is 0.001 of volume or half a percent.
constexpr double maximumVolume = 0.2;
constexpr int volumeSteps = 1000;  // slider positions per unit of volume

// Binds a combo box to a published tile in both directions. Items carry the enum value as data, so
// neither direction depends on the order of the list. The tile is held by reference and must
// outlive the picker.
QComboBox* tilePicker(const QString& label, Published<HomeWidget>& tile, QWidget* parent,
                      std::vector<Subscription>& keep) {
  auto* picker = new QComboBox(parent);
  picker->setAccessibleName(label);
  const QColor ink = parent->palette().color(QPalette::WindowText);
  for (HomeWidget kind : HomeWidgets::allCases)
    picker->addItem(QIcon(W::symbol(HomeWidgets::symbol(kind), ink)), HomeWidgets::title(kind), int(kind));
  keep.push_back(tile.subscribe([picker](const HomeWidget& kind) {
    // Keeps a change that came from the store from being signalled as a change of the picker. A
    // kind missing from the list gives index -1, which leaves the picker without a choice.
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(picker->findData(int(kind)));
  }));
  // activated fires for a choice by the user and not for setCurrentIndex, so the store is not
  // written back to itself.
  QObject::connect(picker, &QComboBox::activated, parent,
                   [picker, &tile](int index) { tile.set(HomeWidget(picker->itemData(index).toInt())); });
  return picker;
}

QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QVBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(label, box));
  // The layout makes the control a child of this box, whatever parent it was created with.
  row->addWidget(control);
  return box;
}

}  // namespace

QWidget* SettingsView::homeGroup() {
  AppState& state = *services_.state;
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::home, widget(), 10, &stack);
  auto* pickers = new QHBoxLayout;
  pickers->setSpacing(16);
  pickers->addWidget(labelled(T::leftTile, tilePicker(T::leftTile, state.homeTile1, box, subscriptions_), box), 1);
  pickers->addWidget(labelled(T::rightTile, tilePicker(T::rightTile, state.homeTile2, box, subscriptions_), box), 1);
  stack->addLayout(pickers);
  stack->addWidget(W::text(T::homeNote, 11, true, box));
  return box;
}

// Percent of maximumVolume, cut rather than rounded: 0.001 is half a percent and reads 0 %. The
// value is not clamped, so 0.3 reads 150 %.
QString SettingsView::volumePercent(double volume) {
  // A tiny allowance so 0.12 reads 60 % despite binary fractions.
  const double percent = std::trunc(volume / maximumVolume * 100 + 1e-9);
  // Infinity, NaN and huge values cannot be converted to qint64 with a defined result, so they get
  // a dash.
  if (!std::isfinite(percent) || std::fabs(percent) > 1e15) return QStringLiteral("– %");
  return QString::number(qint64(percent)) + QStringLiteral(" %");
}

QWidget* SettingsView::soundGroup() {
  AppState& state = *services_.state;
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::sound, widget(), 10, &stack);
  stack->addWidget(W::toggle(T::enableSounds, state.soundEnabled, box, subscriptions_));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* name = new QLabel(T::volume, box);
  name->setFixedWidth(56);
  auto* slider = new QSlider(Qt::Horizontal, box);
  slider->setAccessibleName(T::volume);
  slider->setRange(0, int(maximumVolume * volumeSteps));
  auto* percent = new QLabel(box);
  percent->setObjectName(QStringLiteral("volumePercent"));
  percent->setFixedWidth(36);
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  percent->setFont(QFont(QStringLiteral("monospace")));
  row->addWidget(name);
  row->addWidget(slider, 1);
  row->addWidget(percent);
  stack->addLayout(row);
  subscriptions_.push_back(state.soundVolume.subscribe([slider, percent](const double& volume) {
    // Without this the slider would write its rounded position back: a stored 0.1234 sits at
    // position 123 and would become 0.123.
    const QSignalBlocker quiet(slider);
    // NaN would pass through clamp, hence the check first. A stored 0.3 puts the slider at its
    // end, 200, while the label shows the real value.
    const double position = std::isfinite(volume) ? std::clamp(volume, 0.0, maximumVolume) * volumeSteps : 0;
    slider->setValue(int(std::lround(position)));
    percent->setText(volumePercent(volume));
  }));
  subscriptions_.push_back(state.soundEnabled.subscribe([slider](const bool& on) { slider->setEnabled(on); }));
  // Position 120 stores 0.12, and the subscription above then sets the label to 60 %.
  connect(slider, &QSlider::valueChanged, this,
          [&state](int value) { state.soundVolume.set(double(value) / volumeSteps); });
  return box;
}

// Several switches here are shared with other groups: turning off calendarEnabled or
// mediaKeysEnabled also makes the matching permission row read "Feature off".
QWidget* SettingsView::behaviorGroup() {
  AppState& state = *services_.state;
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::behavior, widget(), 10, &stack);
  std::vector<double> delays(AppState::autoCloseChoices.begin(), AppState::autoCloseChoices.end());
  QStringList delayTexts;
  // Texts and values are paired by position, so both lists must be built in the same order.
  for (double delay : delays) delayTexts << QString::number(qint64(delay)) + QStringLiteral(" s");
  stack->addWidget(W::segmented(T::closeAfter, delays, delayTexts, state.autoCloseInterval, box, subscriptions_));
  stack->addWidget(W::toggle(T::showMeeting, state.calendarEnabled, box, subscriptions_));
  stack->addWidget(W::toggle(T::reactions, state.macReactionsEnabled, box, subscriptions_));
  stack->addWidget(W::toggle(T::mediaKeys, state.mediaKeysEnabled, box, subscriptions_));
  stack->addWidget(W::toggle(T::breakReminder, state.breakReminderEnabled, box, subscriptions_));
  std::vector<double> intervals(BreakReminder::intervals.begin(), BreakReminder::intervals.end());
  QStringList intervalTexts;
  // Intervals are kept in seconds and shown in minutes: 1800 would read "30 min".
  for (double interval : intervals) intervalTexts << QString::number(qint64(interval / 60)) + QStringLiteral(" min");
  QWidget* every = W::segmented(T::every, intervals, intervalTexts, state.breakInterval, box, subscriptions_);
  stack->addWidget(every);
  // Switching the reminder off hides the choice but leaves the stored interval as it is.
  subscriptions_.push_back(state.breakReminderEnabled.subscribe([every](const bool& on) { every->setVisible(on); }));
  return box;
}

QWidget* SettingsView::hotkeyGroup() {
  AppState& state = *services_.state;
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::hotkey, widget(), 10, &stack);
  stack->addWidget(W::toggle(T::showWithShortcut, state.hotkeyEnabled, box, subscriptions_));
  auto* row = new QWidget(box);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* name = new QLabel(T::shortcut, row);
  name->setFixedWidth(70);
  auto* recorder = new ShortcutRecorderButton(state.hotkeyFlags, state.hotkeyCode, row);
  // Copied when the group is built, so a later change to services_.pauseHotKey would not reach
  // this recorder.
  recorder->onRecordingChanged = services_.pauseHotKey;
  recorder->onRecorded = [this](uint64_t flags, uint16_t code) { saveHotKey(flags, code); };
  line->addWidget(name);
  line->addWidget(recorder);
  line->addWidget(W::text(T::shortcutNote, 11, true, row), 1);
  stack->addWidget(row);
  subscriptions_.push_back(state.hotkeyEnabled.subscribe([row](const bool& on) { row->setVisible(on); }));
  return box;
}

// Updates the running state first, then the stored defaults, and calls refreshHotKey last, when
// flags and code are both in place. Without defaults the combination lasts as long as the state
// does.
void SettingsView::saveHotKey(uint64_t flags, uint16_t code) {
  AppState& state = *services_.state;
  state.hotkeyFlags = flags;
  state.hotkeyCode = code;
  if (services_.defaults) {
    // One key combination: never its new modifiers with its old key.
    services_.defaults->setTogether({{"hotkeyFlags", CodexJSON(double(flags))}, {"hotkeyCode", CodexJSON(double(code))}});
  }
  if (services_.refreshHotKey) services_.refreshHotKey();
}

namespace {

struct TimeUnit {
  double seconds;
  const char* name;
};
// Must run from largest to smallest, because unitFor takes the first unit that fits. A month is 30
// days and a year 365, so 29 days read "4 weeks" and 364 days "12 months".
constexpr TimeUnit timeUnits[] = {{31536000, "year"}, {2592000, "month"}, {604800, "week"}, {86400, "day"},
                                  {3600, "hour"},     {60, "minute"},     {1, "second"}};

// The largest unit that fits the age; seconds below a second.
const TimeUnit& unitFor(double age) {
  for (const TimeUnit& unit : timeUnits)
    if (age >= unit.seconds) return unit;
  // Reached for ages below one second.
  return timeUnits[std::size(timeUnits) - 1];
}

}  // namespace

// RelativeTimeLabel times its next rewording with this, so timer and text share one table. At an
// age of 90 seconds the unit is 60, and the wording changes 30 seconds later.
double SettingsView::relativeUnit(double age) { return unitFor(std::fabs(age)).seconds; }

// Whole units, cut down: 90 seconds ago reads "1 minute ago" and 7200 seconds ahead "in 2 hours".
// Equal times read "0 seconds ago".
QString SettingsView::relativeDescription(double date, double now) {
  const double age = now - date;
  const double size = std::fabs(age);
  const TimeUnit& unit = unitFor(size);
  const qint64 count = qint64(size / unit.seconds);
  const QString amount = QString::number(count) + u' ' + QString::fromLatin1(unit.name) +
                         (count == 1 ? QString() : QStringLiteral("s"));
  return age >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

// Has to name a moment for exactly those cases where updateStatus words a relative time. Without
// one the label stops its timer, and an age in the text would stand still.
std::optional<double> SettingsView::updateStatusMoment(const UpdateChecker& updater) {
  if (!updater.isConfigured()) return std::nullopt;
  const UpdateChecker::Status& status = updater.status();
  if (status.kind == UpdateChecker::Status::upToDate) return status.date;
  if (status.kind == UpdateChecker::Status::never) return updater.lastCheck();
  return std::nullopt;
}

QString SettingsView::updateStatus(const UpdateChecker& updater, double now) {
  if (!updater.isConfigured()) return T::notSetUp;
  const UpdateChecker::Status& status = updater.status();
  switch (status.kind) {
    case UpdateChecker::Status::upToDate:
      return T::upToDate + relativeDescription(status.date, now);
    case UpdateChecker::Status::available:
      return T::ready.arg(status.version);
    case UpdateChecker::Status::needsNewerSystem:
      return T::needsNewer.arg(status.version, status.minimum);
    // The kind can be never while a last check is known; the text then gives its age instead of
    // notChecked.
    case UpdateChecker::Status::never:
      if (const auto last = updater.lastCheck()) return T::checked + relativeDescription(*last, now);
      return T::notChecked;
    case UpdateChecker::Status::checking:
      return T::checking;
    case UpdateChecker::Status::failed:
      return T::checkFailed;
  }
  // Reached just when kind holds none of the listed values. With no default case, a compiler can
  // warn when a new kind is not handled.
  return {};
}

QWidget* SettingsView::updatesGroup() {
  UpdateChecker& updater = *services_.updater;
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::updates, widget(), 8, &stack);
  auto* consent = new QCheckBox(T::checkForVersions, box);
  consent->setAccessibleName(T::checkForVersions);
  consent->setEnabled(updater.isConfigured());
  // clicked comes from the user's press and not from setChecked, so render cannot set the consent
  // by itself.
  connect(consent, &QCheckBox::clicked, this, [&updater](bool on) { updater.setConsent(on); });
  stack->addWidget(consent);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* check = W::button(T::checkNow, box, [&updater] { updater.check(true); });
  // Without a clock from the services the system time is used, in Unix seconds with milliseconds
  // as the fraction.
  auto now = services_.now ? services_.now : [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
  auto* text = new RelativeTimeLabel({[&updater](double now) { return updateStatus(updater, now); },
                                      [&updater] { return updateStatusMoment(updater); }},
                                     now, box);
  W::styleText(text, 12, true);
  text->setObjectName(QStringLiteral("updateStatus"));
  row->addWidget(check);
  row->addWidget(text, 1);
  stack->addLayout(row);
  // Run for a change of consent or status. An unanswered consent shows as unchecked, and the
  // button is disabled during a check. The text is reworded at once because the label's timer
  // follows the clock, not the status.
  auto render = [&updater, consent, check, text] {
    const QSignalBlocker quiet(consent);
    consent->setChecked(updater.consent().value_or(false));
    check->setEnabled(updater.isConfigured() && updater.status().kind != UpdateChecker::Status::checking);
    text->reword();
  };
  subscriptions_.push_back(updater.consent.subscribe([render](const auto&) { render(); }));
  subscriptions_.push_back(updater.status.subscribe([render](const auto&) { render(); }));
  return box;
}
