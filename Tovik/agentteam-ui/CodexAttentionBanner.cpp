/*
 * Lays out a small notice with a project line and dismiss button on top, a headline, and a message
 * beside the open button. The constructor builds the widgets once and show refills their texts, so
 * one banner can serve many notices. Clicks go to the two callbacks given at construction.
 */
#include "CodexAttentionBanner.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexVisibleText.h"

CodexAttentionBanner::CodexAttentionBanner(const CodexIconSource& icons, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  using namespace CodexCardParts;
  QLabel* terminal = symbolLabel(icons, QStringLiteral("terminal"), CodexCardStyle::amber(), 11);
  project_ = label(CodexCardStyle::font(11), CodexCardStyle::secondary());
  // One line however long the folder's name: it is clipped, never wrapped.
  project_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  dismiss_ = symbolButton(icons, QStringLiteral("xmark"), 10, QString::fromUtf8(CodexCardText::dismissNotice),
                          QString::fromUtf8(CodexCardText::dismissTip));
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    // The callback is optional; without one the click does nothing.
    if (actions_.dismiss) actions_.dismiss();
  });
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(terminal);
  top->addWidget(project_, 1);
  top->addSpacing(4);
  top->addWidget(dismiss_);

  headline_ = label(CodexCardStyle::font(13, QFont::DemiBold), Qt::white, false, true);

  message_ = label(CodexCardStyle::font(11), CodexCardStyle::secondary(), false, true);
  // Caps the wrapped message at two lines. With the top alignment set next, longer text loses its
  // end rather than its beginning.
  message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * 2);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  open_ = button(QString::fromUtf8(CodexCardText::review));
  connect(open_, &QPushButton::clicked, this, [this] {
    if (actions_.open) actions_.open();
  });
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(8);
  bottom->addWidget(message_, 1);
  bottom->addWidget(open_, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(6);
  column->addLayout(top);
  column->addWidget(headline_);
  column->addLayout(bottom);
  // Takes up spare height, so the rows stay together at the top.
  column->addStretch(1);
}

// Only fills in texts. It hides QWidget::show() by name, so making the banner visible needs a call
// through the base class, as CodexAttentionContent::place does with its QWidget pointer.
void CodexAttentionBanner::show(const CodexAttentionNotice& notice) {
  using CodexCardParts::setText;
  const QString folder = CodexVisibleText::folderName(notice.project.toStdString());
  setText(*project_, QString::fromUtf8(CodexCardText::teamPrefix) + folder);
  project_->setToolTip(CodexVisibleText::toolTip(notice.project));
  // A reminder drops the notice's own title for a fixed headline; the message stays the notice's
  // own.
  setText(*headline_, notice.isReminder ? QString::fromUtf8(CodexCardText::stillNeedsApproval)
                                        : CodexVisibleText::shown(notice.title));
  setText(*message_, CodexVisibleText::shown(notice.message));
  const QString openLabel =
      QString::fromUtf8(notice.workerID ? CodexCardText::review : CodexCardText::openWorkspace);
  // Label and accessible name change together, so comparing the label alone is enough.
  if (open_->text() != openLabel) {
    open_->setText(openLabel);
    open_->setAccessibleName(openLabel);
  }
}
