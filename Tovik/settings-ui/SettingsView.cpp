#include "SettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "LoginItem.h"
#include "SettingsText.h"
#include "SettingsWidgets.h"
#include "UninstallerText.h"
#include "UserDefaults.h"

namespace T = SettingsText;
namespace W = SettingsWidgets;

namespace {

// The keys by their labels in this window, in its order; a key it has no
// control for keeps its stored name, after them.
std::vector<std::string> windowNames(const std::vector<std::string>& keys) {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  for (const auto& [key, label] : T::preferenceLabels)
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) add(label.toStdString());
  for (const std::string& key : keys)
    if (std::none_of(T::preferenceLabels.begin(), T::preferenceLabels.end(),
                     [&](const auto& entry) { return entry.first == key; }))
      add(key);
  return names;
}

}  // namespace

SettingsView::SettingsView(Services services, QWidget* parent) : QScrollArea(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("settingsView"));
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget(this);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(18);
  setWidget(content);
  W::wheelScrollsUnlessFocused(this);

  // A preferences file that could not be read in full is told here, where
  // a person looks for settings that changed; standard error alone reaches
  // no one who started Tovik from the desktop.
  if (const auto problem = services_.defaults ? services_.defaults->loadProblem() : std::nullopt) {
    // The path on a line of its own: it breaks only between its folders,
    // never after the slash it begins with.
    const QString sentence = QString::fromStdString(problem->words(windowNames) + "\n" + problem->path);
    QLabel* line = W::text(sentence, 12, false, content);
    line->setObjectName(QStringLiteral("preferencesProblem"));
    line->setAccessibleName(sentence);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column_->addWidget(line);
  }
  column_->addWidget(homeGroup());
  addPane(services_.connection);
  addPane(services_.companion);
  addPane(services_.permissions);
  addPane(services_.privacy);
  column_->addWidget(paneGroup(T::outfit, services_.outfit));
  column_->addWidget(paneGroup(T::weather, services_.weather));
  column_->addWidget(soundGroup());
  column_->addWidget(behaviorGroup());
  column_->addWidget(hotkeyGroup());
  column_->addWidget(updatesGroup());
  column_->addWidget(startupGroup());
  column_->addWidget(removeGroup());
  status_ = W::text({}, 12, true, content);
  status_->setObjectName(QStringLiteral("settingsStatus"));
  status_->setContentsMargins(2, 0, 2, 0);
  status_->setVisible(false);
  column_->addWidget(status_);
  column_->addStretch();
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  // The column never scrolls sideways: it is as wide as the view, and a
  // control wider than that is cut rather than pushing every text out.
  widget()->setMaximumWidth(viewport()->width());
  QScrollArea::resizeEvent(event);
}

void SettingsView::addPane(const PaneMaker& make) {
  if (make)
    if (QWidget* pane = make(widget())) column_->addWidget(pane);
}

QWidget* SettingsView::paneGroup(const QString& title, const PaneMaker& make) {
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(title, widget(), 8, &stack);
  if (make)
    if (QWidget* pane = make(box)) stack->addWidget(pane);
  return box;
}

QWidget* SettingsView::startupGroup() {
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::startup, widget(), 8, &stack);
  auto* launch = new QCheckBox(T::launchAtLogin, box);
  launch->setAccessibleName(T::launchAtLogin);
  launch->setChecked(services_.loginItem && services_.loginItem->isEnabled());
  // Only the user's clicks change the login item; putting the switch back
  // after a failure does not.
  connect(launch, &QCheckBox::clicked, this, [this](bool on) { toggleStartup(on); });
  startupSwitch_ = launch;
  stack->addWidget(launch);
  return box;
}

void SettingsView::toggleStartup(bool on) {
  auto* launch = static_cast<QCheckBox*>(startupSwitch_);
  const auto failure = services_.loginItem ? services_.loginItem->setEnabled(on) : std::optional<QString>();
  if (!failure) return;
  setStatusMessage(T::startupFailed + *failure);
  const QSignalBlocker quiet(launch);
  launch->setChecked(!on);
}

void SettingsView::setStatusMessage(const QString& message) {
  statusMessage_ = message;
  status_->setText(message);
  status_->setStyleSheet(message.startsWith(QStringLiteral("❌")) ? QStringLiteral("color: red;") : QString());
  status_->setVisible(!message.isEmpty());
}

QWidget* SettingsView::removeGroup() {
  QVBoxLayout* stack = nullptr;
  QGroupBox* box = W::group(T::removeGroup, widget(), 8, &stack);
  stack->addWidget(W::text(T::removeNote, 12, true, box));
  auto* remove = W::button(T::removeButton, box, [this] { confirmRemoval(); });
  remove->setObjectName(QStringLiteral("removeTovik"));
  stack->addWidget(remove, 0, Qt::AlignLeft);
  return box;
}

void SettingsView::confirmRemoval() {
  if (!services_.confirmRemoval || !services_.confirmRemoval(window())) return;
  if (!services_.runRemoval) return;
  // The window may close while the removal waits; the process ends anyway.
  QPointer<QWidget> window = this->window();
  services_.runRemoval([window, show = services_.showRemovalResult,
                        exit = services_.exitProcess](Uninstaller::Result result) {
    const QStringList lines = Uninstaller::closingLines(result);
    if (!lines.isEmpty() && show) {
      const QString title =
          result.problems.isEmpty() ? UninstallerText::removed : UninstallerText::removedWithProblems;
      show(window, title, lines.join(u'\n'));
    }
    if (exit) exit();
  });
}
