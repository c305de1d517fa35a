/*
 * Draws the project connection from a published snapshot. The constructor builds a connected and
 * an unconnected form and then subscribes; from there render picks the visible form and splits the
 * snapshot between project, sessions and messages. Button presses leave through the Actions
 * callbacks and change nothing here until a new snapshot arrives. Labels and session blocks are
 * reused from one snapshot to the next, which keeps a selection in them alive.
 */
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
// Compared letter for letter with a root's phase in renderConnected, so it has to stay equal to
// the text the snapshot carries.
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
  stack->addWidget(connected_ = connectedForm());
  stack->addWidget(unconnected_ = unconnectedForm());
  stack->addWidget(W::text(setup, 11, true, this));
  stack->addWidget(W::text(quitting, 11, true, this));
  if (attention) stack->addWidget(attention);
  // The messages get a widget of their own so that renderMessages can hide the column as a whole.
  auto* messages = new QWidget(this);
  messageColumn_ = new QVBoxLayout(messages);
  messageColumn_->setContentsMargins(0, 0, 0, 0);
  messageColumn_->setSpacing(6);
  stack->addWidget(messages);
  // Subscribed last: render writes through connected_, unconnected_ and messageColumn_, which have
  // no value until the lines above have run.
  subscription_ = snapshot.subscribe([this](const CodexSnapshot& s) { render(s); });
}

QString CodexConnectionSettings::projectName(const std::string& path) {
  std::filesystem::path project(path);
  // A path ending in a slash has no filename, so its parent is taken first: "/work/app/" becomes
  // "/work/app" and gives "app". The root "/" is its own parent and gives an empty title.
  if (!project.has_filename()) project = project.parent_path();
  return QString::fromStdString(project.filename().string());
}

QWidget* CodexConnectionSettings::connectedForm() {
  auto* form = new QWidget(this);
  connectedColumn_ = new QVBoxLayout(form);
  connectedColumn_->setContentsMargins(0, 0, 0, 0);
  connectedColumn_->setSpacing(10);
  auto* title = new QHBoxLayout;
  symbol_ = new QLabel(form);
  symbol_->setObjectName(QStringLiteral("projectSymbol"));
  title->addWidget(symbol_);
  title->addWidget(projectTitle_ = W::text({}, 13, false, form), 1);
  connectedColumn_->addLayout(title);
  connectedColumn_->addWidget(projectPath_ = selectable(W::text({}, 10, true, form)));
  // Has to stay the last item of the column, since renderSessions inserts the details just before
  // the last item.
  connectedColumn_->addWidget(W::button(disconnectText, form, [this] { actions_.disconnect(); }), 0, Qt::AlignLeft);
  return form;
}

QWidget* CodexConnectionSettings::unconnectedForm() {
  auto* form = new QWidget(this);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(W::text(choose, 12, false, form));
  column->addWidget(W::button(connectText, form, [this] { actions_.chooseProject(); }), 0, Qt::AlignLeft);
  return form;
}

void CodexConnectionSettings::render(const CodexSnapshot& snapshot) {
  // renderConnected dereferences connectedProject, so it needs this check. After a disconnect the
  // form is hidden with its last contents, which the next connected snapshot replaces.
  if (snapshot.connectedProject) renderConnected(snapshot);
  connected_->setVisible(snapshot.connectedProject.has_value());
  unconnected_->setVisible(!snapshot.connectedProject);
  renderMessages(snapshot.messages());
}

// One line for each thing the coordinator has to tell; a line whose text
// stays keeps its selection.
void CodexConnectionSettings::renderMessages(const std::vector<std::string>& messages) {
  // Labels belong to positions, not to messages. When the first of two messages goes away, the
  // second label is removed and the first takes over the remaining text.
  while (messages_.size() > messages.size()) {
    QLabel* gone = messages_.back();
    messages_.pop_back();
    messageColumn_->removeWidget(gone);
    gone->deleteLater();
  }
  while (messages_.size() < messages.size()) {
    QLabel* line = W::text({}, 11, true, messageColumn_->parentWidget());
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path in it can be copied
    messageColumn_->addWidget(line);
    messages_.push_back(line);
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    const QString text = QString::fromStdString(messages[i]);
    if (messages_[i]->text() != text) messages_[i]->setText(text);
  }
  messageColumn_->parentWidget()->setVisible(!messages.empty());
}

void CodexConnectionSettings::renderConnected(const CodexSnapshot& snapshot) {
  // One session in another phase than "Disconnected" is enough for the check mark. Without
  // sessions any_of is false, so the clock is shown.
  const bool live = std::any_of(snapshot.roots.begin(), snapshot.roots.end(),
                                [](const CodexRoot& root) { return QString::fromStdString(root.phase) != disconnectedPhase; });
  const QString symbol = live ? QStringLiteral("checkmark.circle") : QStringLiteral("clock");
  // The accessible name doubles as the record of which symbol is on the label, so the pixmap is
  // drawn again just when the symbol changes.
  if (symbol_->accessibleName() != symbol) {
    symbol_->setPixmap(W::symbol(symbol, palette().color(QPalette::WindowText)));
    symbol_->setAccessibleName(symbol);
  }
  // Unchanged texts are left alone, and so is a selection in them.
  projectTitle_->setText(projectName(*snapshot.connectedProject));
  projectPath_->setText(QString::fromStdString(*snapshot.connectedProject));
  renderSessions(snapshot.roots);
}

// The group exists while there are sessions to list; each session keeps its
// lines (found by its id) for as long as it is listed.
void CodexConnectionSettings::renderSessions(const std::vector<CodexRoot>& roots) {
  if (roots.empty()) {
    if (details_) {
      details_->hide();
      details_->deleteLater();
    }
    details_ = nullptr;
    // The blocks were created as children of details_ and go with it, so their pointers must be
    // dropped too.
    rootBlocks_.clear();
    return;
  }
  if (!details_) {
    details_ = W::disclosure(details, connected_, 8, &detailsStack_);
    // With title, path and button the count is 3, and index 2 puts the details above the button.
    connectedColumn_->insertWidget(connectedColumn_->count() - 1, details_);
  }
  // With blocks A and B and a snapshot listing B and C, B moves over to kept, C gets a new block,
  // and A stays behind in rootBlocks_ to be deleted below.
  std::vector<RootBlock> kept;
  for (const CodexRoot& root : roots) {
    const auto found = std::find_if(rootBlocks_.begin(), rootBlocks_.end(),
                                    [&](const RootBlock& b) { return b.block && b.id == root.id; });
    RootBlock block = found == rootBlocks_.end() ? makeRootBlock(root) : *found;
    // The copy above must come first. Clearing the pointer keeps the clean-up loop off this block,
    // and a second root with the same id gets a block of its own.
    if (found != rootBlocks_.end()) found->block = nullptr;  // taken
    block.head->setText(QString::fromStdString(root.phase + " · " + root.model));
    block.revision->setText(revision + QString::number(root.revision));
    detailsStack_->removeWidget(block.block);
    detailsStack_->addWidget(block.block);  // in the order of the snapshot
    kept.push_back(block);
  }
  for (const RootBlock& gone : rootBlocks_) {
    if (!gone.block) continue;
    detailsStack_->removeWidget(gone.block);
    gone.block->hide();
    gone.block->deleteLater();
  }
  rootBlocks_ = std::move(kept);
}

// Phase, model and revision stay empty because renderSessions fills them right after, for new and
// kept blocks alike. The id is written once, as it is the key the block is found by. Needs
// details_ to exist.
CodexConnectionSettings::RootBlock CodexConnectionSettings::makeRootBlock(const CodexRoot& root) {
  auto* block = new QWidget(details_);
  auto* lines = new QVBoxLayout(block);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(3);
  auto* head = W::text({}, 11, false, block);
  QFont font = head->font();
  font.setWeight(QFont::Medium);
  head->setFont(font);
  lines->addWidget(head);
  lines->addWidget(selectable(W::text(QString::fromStdString(root.id), 10, false, block)));
  auto* revisionLine = W::text({}, 10, true, block);
  lines->addWidget(revisionLine);
  return {root.id, block, head, revisionLine};
}
