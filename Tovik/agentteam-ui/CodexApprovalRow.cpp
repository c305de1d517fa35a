/*
 * Lays out a clickable row of icon, title, status and chevron, and keeps the title cut to the
 * width it has. setApproval stores the full title and showTitle derives the visible text from it,
 * again after each resize, so a wider row brings cut words back.
 */
#include "CodexApprovalRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "CodexCardParts.h"
#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexVisibleText.h"

namespace {
constexpr int padding = 6;
constexpr double cornerRadius = 5;
}  // namespace

CodexApprovalRow::CodexApprovalRow(const CodexIconSource& icons, std::function<void()> open, QWidget* parent)
    : QAbstractButton(parent) {
  using namespace CodexCardParts;
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(6);
  title_ = label(CodexCardStyle::font(11, QFont::Medium), Qt::white);
  // Ignoring the label's own width hint keeps a long tool name from widening the row; the stretch
  // factor below gives the title its width instead.
  title_->setMinimumWidth(0);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_ = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  QWidget* hand = symbolLabel(icons, QStringLiteral("hand.raised"), CodexCardStyle::amber(), 11);
  QWidget* chevron = symbolLabel(icons, QStringLiteral("chevron.right"), Qt::white, 9);
  for (QWidget* part : {hand, static_cast<QWidget*>(title_), static_cast<QWidget*>(status_), chevron}) {
    // The parts let the pointer through, so the button itself gets hover and press over its whole
    // area.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children would otherwise draw in the button-text colour.
    part->setForegroundRole(QPalette::WindowText);
    // The title takes the room, cut at its end; the status keeps at least
    // 4 points (and the spacing) from it.
    if (part == status_) row->addSpacing(4);
    row->addWidget(part, part == title_ ? 1 : 0, Qt::AlignVCenter);
  }
  connect(this, &QAbstractButton::clicked, this, std::move(open));
}

void CodexApprovalRow::setApproval(const CodexMainApproval& approval) {
  using namespace CodexCardText;
  const QString title = QString::fromUtf8(reviewPrefix) + CodexVisibleText::shown(approval.tool);
  const QString status = QString::fromUtf8(approval.submitted ? sending : needsYou);
  fullTitle_ = title;
  showTitle();
  CodexCardParts::setText(*status_, status);
  // Assistive tools get the uncut title, even while the label shows a shortened one.
  const QString spoken = title + QStringLiteral(", ") + status;
  if (accessibleName() != spoken) setAccessibleName(spoken);
}

QSize CodexApprovalRow::sizeHint() const { return layout()->sizeHint(); }

void CodexApprovalRow::resizeEvent(QResizeEvent* event) {
  // The layout has already placed the labels when this handler runs, so showTitle measures the new
  // width.
  QAbstractButton::resizeEvent(event);
  showTitle();
}

void CodexApprovalRow::showTitle() {
  CodexCardParts::setText(*title_, title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, title_->width()));
}

void CodexApprovalRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  // White at alpha 15 of 255 is about 6 percent, so what lies beneath still shows.
  painter.fillPath(shape, QColor(255, 255, 255, 15));
}
