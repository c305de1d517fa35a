/*
 * Draws one worker as a clickable line of character, role, activity and status. setWorker()
 * refreshes the labels, tooltip and accessible name together and stores the snapshot, which clicks
 * and hover events then report through the actions. The child widgets paint the content; the row
 * itself paints only the highlight behind them.
 */
#include "CodexWorkerRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "CodexCardParts.h"
#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexRoster.h"
#include "CodexVisibleText.h"

namespace {

// Only the two phases that call for attention get a colour of their own; the others share the
// activity text's dimmed white, 163 of 255 or about 64% opaque.
QColor statusColor(CodexWorkerPhase phase) {
  if (phase == CodexWorkerPhase::approval) return CodexCardStyle::amber();
  if (phase == CodexWorkerPhase::failed) return CodexCardStyle::failed();
  return QColor(255, 255, 255, 163);
}

}  // namespace

CodexWorkerRow::CodexWorkerRow(CodexWorkerCharacterView::Services character, Actions actions, QWidget* parent)
    : QAbstractButton(parent), actions_(std::move(actions)) {
  using namespace CodexCardParts;
  setFixedHeight(24);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(6);
  character_ = new CodexWorkerCharacterView(std::move(character));
  role_ = label(CodexCardStyle::font(12, QFont::Medium), Qt::white);
  // Fixed role and status widths line the columns up from row to row. With the 28-pixel character,
  // three gaps of 6 and the right margin of 4 they take 196 pixels, so a 300-pixel row leaves 104
  // for the activity.
  role_->setFixedWidth(76);
  activity_ = label(CodexCardStyle::font(11), QColor(255, 255, 255, 163));
  activity_->setMinimumWidth(0);
  // Long activity text must not push the row wider; it gets only what the fixed columns leave.
  activity_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_ = label(CodexCardStyle::font(11), Qt::white);
  status_->setFixedWidth(70);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QWidget* w : {static_cast<QWidget*>(character_), static_cast<QWidget*>(role_),
                     static_cast<QWidget*>(activity_), static_cast<QWidget*>(status_)}) {
    // Without this the labels would be the mouse targets, and the row has to receive the presses
    // as one button.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children would otherwise draw in the button-text colour.
    w->setForegroundRole(QPalette::WindowText);
    row->addWidget(w, w == activity_ ? 1 : 0);
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (actions_.open) actions_.open(worker_);
  });
}

void CodexWorkerRow::setWorker(const CodexWorker& worker, bool active, bool highlighted) {
  worker_ = worker;
  character_->setWorker(worker, active);
  const QString role = CodexVisibleText::shown(worker.role);
  const QString activity = CodexVisibleText::shown(CodexRoster::activity(worker));
  const QString status = CodexRoster::status(worker);
  CodexCardParts::setText(*role_, role);
  CodexCardParts::setText(*activity_, activity);
  CodexCardParts::setText(*status_, status);
  QPalette palette = status_->palette();
  // WindowText is the role the constructor gave the label, so this is the colour it draws with.
  palette.setColor(QPalette::WindowText, statusColor(worker.phase));
  status_->setPalette(palette);
  using namespace CodexCardText;
  // The parts are already in visible form, and the second pass inside toolTip() leaves them
  // unchanged.
  setToolTip(CodexVisibleText::toolTip(role + QStringLiteral(": ") + activity + QString::fromUtf8(selectForDetails)));
  setAccessibleName(role + QStringLiteral(", ") + status + QStringLiteral(". ") + activity +
                    QString::fromUtf8(viewDetails));
  // exchange() stores the new flag and returns the old one, so the row asks for a repaint only
  // when its highlight really changes.
  if (std::exchange(highlighted_, highlighted) != highlighted) update();
}

void CodexWorkerRow::paintEvent(QPaintEvent*) {
  // An unhighlighted row paints nothing, not even a button frame, and the page behind shows
  // through.
  if (!highlighted_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(shape, QColor(255, 255, 255, 15));
}

void CodexWorkerRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (actions_.hover) actions_.hover(worker_.id, true);
}

void CodexWorkerRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (actions_.hover) actions_.hover(worker_.id, false);
}
