#include "CodexConnectionSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <filesystem>

#include "SettingsWidgets.h"

namespace W = SettingsWidgets;

namespace {

const QString group = QStringLiteral("Tovik Team");
const QString details = QStringLiteral("Session details");
const QString revision = QStringLiteral("Revision ");
const QString disconnectText = QStringLiteral("Disconnect workspace");
const QString choose = QStringLiteral("Choose a project to let Tovik coordinate its coding agents. Currently supports Codex.");
const QString connectText = QStringLiteral("Connect workspace…");
const QString setup = QStringLiteral(
    "Setup adds Tovik's hooks and delegation tools to this project's Codex configuration. Codex may ask you to "
    "review the hooks once. Existing sessions may need to reopen the project to load them.");
const QString quitting = QStringLiteral(
    "Quitting Tovik or disconnecting stops its workers and queued assignments. Their worktrees stay available for "
    "review. Disconnect removes Tovik's configuration additions.");
const QString disconnectedPhase = QStringLiteral("Disconnected");

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

CodexConnectionSettings::CodexConnectionSettings(const Published<CodexSnapshot>& snapshot, Actions actions,
                                                 QWidget* attention, QWidget* parent)
    : QGroupBox(group, parent), actions_(std::move(actions)) {
  setAccessibleName(group);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(6, 6, 6, 6);
  stack->setSpacing(10);
  top_ = new QVBoxLayout;
  top_->setContentsMargins(0, 0, 0, 0);
  stack->addLayout(top_);
  stack->addWidget(W::text(setup, 11, true, this));
  stack->addWidget(W::text(quitting, 11, true, this));
  if (attention) stack->addWidget(attention);
  message_ = W::text({}, 11, true, this);
  stack->addWidget(message_);
  subscription_ = snapshot.subscribe([this](const CodexSnapshot& s) { render(s); });
}

QString CodexConnectionSettings::projectName(const std::string& path) {
  std::filesystem::path project(path);
  if (!project.has_filename()) project = project.parent_path();
  return QString::fromStdString(project.filename().string());
}

void CodexConnectionSettings::render(const CodexSnapshot& snapshot) {
  if (block_) {
    // The pressed button may be inside: it goes once its click is over.
    top_->removeWidget(block_);
    block_->hide();
    block_->deleteLater();
  }
  if (snapshot.connectedProject) renderConnected(snapshot);
  else renderUnconnected();
  message_->setText(snapshot.message ? QString::fromStdString(*snapshot.message) : QString());
  message_->setVisible(snapshot.message.has_value());
}

void CodexConnectionSettings::renderConnected(const CodexSnapshot& snapshot) {
  block_ = new QWidget(this);
  auto* column = new QVBoxLayout(block_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const bool live = std::any_of(snapshot.roots.begin(), snapshot.roots.end(),
                                [](const CodexRoot& root) { return QString::fromStdString(root.phase) != disconnectedPhase; });
  auto* title = new QHBoxLayout;
  auto* icon = new QLabel(block_);
  const QString symbol = live ? QStringLiteral("checkmark.circle") : QStringLiteral("clock");
  icon->setPixmap(W::symbol(symbol, palette().color(QPalette::WindowText)));
  icon->setAccessibleName(symbol);
  icon->setObjectName(QStringLiteral("projectSymbol"));
  title->addWidget(icon);
  title->addWidget(W::text(projectName(*snapshot.connectedProject), 13, false, block_), 1);
  column->addLayout(title);
  column->addWidget(selectable(W::text(QString::fromStdString(*snapshot.connectedProject), 10, true, block_)));
  if (!snapshot.roots.empty()) column->addWidget(sessionDetails(snapshot));
  column->addWidget(W::button(disconnectText, block_, [this] { actions_.disconnect(); }), 0, Qt::AlignLeft);
  top_->addWidget(block_);
}

QWidget* CodexConnectionSettings::sessionDetails(const CodexSnapshot& snapshot) {
  QVBoxLayout* blocks = nullptr;
  QWidget* group = W::disclosure(details, block_, 8, &blocks);
  for (const CodexRoot& root : snapshot.roots) {
    auto* head = W::text(QString::fromStdString(root.phase + " · " + root.model), 11, false, group);
    QFont font = head->font();
    font.setWeight(QFont::Medium);
    head->setFont(font);
    blocks->addWidget(head);
    blocks->addWidget(selectable(W::text(QString::fromStdString(root.id), 10, false, group)));
    blocks->addWidget(W::text(revision + QString::number(root.revision), 10, true, group));
  }
  return group;
}

void CodexConnectionSettings::renderUnconnected() {
  block_ = new QWidget(this);
  auto* column = new QVBoxLayout(block_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(W::text(choose, 12, false, block_));
  column->addWidget(W::button(connectText, block_, [this] { actions_.chooseProject(); }), 0, Qt::AlignLeft);
  top_->addWidget(block_);
}
