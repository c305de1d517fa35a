#include "MailView.h"

#include <QFileInfo>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVariant>

#include "AppState.h"
#include "BotEmote.h"
#include "MailPageWidget.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PageTexts.h"
#include "Scheduler.h"
#include "ShelfFile.h"

namespace {
const QString sendSound = QStringLiteral("new-send");

// Spaces and tabs only: a line break is part of what was typed.
QString trimmed(const QString& text) {
  qsizetype start = 0, end = text.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.mid(start, end - start);
}
}  // namespace

MailView::MailView(AppState& state, Services services)
    : state_(state), services_(std::move(services)), handoff_(services_.handoff),
      widget_(std::make_unique<MailPageWidget>()) {
  MailPageWidget* form = widget_.get();
  QObject::connect(form->to(), &QLineEdit::textChanged, form, [this, form](const QString& to) {
    form->setStatus({});
    form->setSendEnabledLook(toIsValid(to));
    // Typed before the form shows: the page's drawing of it changes.
    if (!form->isVisible()) changed();
  });
  QObject::connect(form->sendButton(), &QAbstractButton::clicked, form, [this] { send(); });
  QObject::connect(form->cancelButton(), &QAbstractButton::clicked, form, [this] { cancel(); });
}

MailView::~MailView() = default;

bool MailView::toIsValid(const QString& to) {
  static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString t = trimmed(to);
  if (t.startsWith(u'-') || t.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) return false;
  return address.match(t).hasMatch();
}

QString MailView::attachmentDetails() const {
  const auto& file = state_.droppedFile();
  return file ? ShelfFile::size(file->url, services_.locale).value_or(QString()) : QString();
}

QWidget* MailView::widget() { return widget_.get(); }

bool MailView::keyWithoutFocus(const QKeyEvent& key) { return widget_->takeKey(key); }

QString MailView::statusMessage() const { return widget_->status(); }

// The page starts empty each time it comes into view: what was typed before
// it was left (Cancel, another page) is gone.
void MailView::appeared(double) {
  const auto& file = state_.droppedFile();
  widget_->setHeader(file ? file->name : PageTexts::Mail::newEmail, attachmentDetails(), file ? file->url : QUrl());
  widget_->clearFields();
  widget_->fillSubject(file ? file->name : QString());
  widget_->setStatus({});
  widget_->setSendEnabledLook(false);
  QPointer<MailPageWidget> form = widget_.get();
  services_.scheduler.after(focusDelay, [form] {
    if (form) form->focusTo();
  });
}

void MailView::disappeared() { widget_->clearFields(); }

void MailView::paintBackdrop(QPainter& painter) { MailPageWidget::paintCard(painter, bounds()); }

void MailView::paint(QPainter& painter, double now) {
  paintBackdrop(painter);
  IslandPage::paint(painter, now);
}

void MailView::send() {
  if (handoff_.busy()) return;
  const QString to = widget_->to()->text();
  if (!toIsValid(to)) {
    widget_->setStatus(PageTexts::Mail::checkAddress);
    return;
  }
  const auto& file = state_.droppedFile();
  QString subject = widget_->subject()->text();
  if (subject.isEmpty()) subject = file ? file->name : PageTexts::FileReady::noFile;
  // A copy deleted behind the shelf is left out; the header still names it.
  QString attachment;
  if (file && file->url.isLocalFile() && QFileInfo(file->url.toLocalFile()).isFile())
    attachment = file->url.toLocalFile();
  // The person is done here: what they type while the mail program comes up
  // goes to the window they type in.
  services_.notifications.post(NotificationName::mailHandoff, true);
  handoff_.start({trimmed(to), subject, widget_->message()->toPlainText(), attachment},
                 [this, to](MailHandoff::Outcome outcome) { handed(outcome, to); });
}

void MailView::handed(MailHandoff::Outcome outcome, const QString& recipient) {
  if (outcome == MailHandoff::Outcome::handedOver) return succeed(recipient);
  // A failure is shown here, for the person to mend: the page takes the
  // keyboard again.
  services_.notifications.post(NotificationName::mailHandoff, false);
  switch (outcome) {
    case MailHandoff::Outcome::handedOver: break;
    case MailHandoff::Outcome::noMailProgram:
      return widget_->setStatus(PageTexts::Mail::errorPrefix + PageTexts::Mail::noMailApp);
    case MailHandoff::Outcome::failed:
      return widget_->setStatus(PageTexts::Mail::errorPrefix + PageTexts::Mail::unknownError);
  }
}

void MailView::succeed(const QString& recipient) {
  if (services_.playSound) services_.playSound(sendSound);
  services_.notifications.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::wink));
  // Runs even when the page is gone by then.
  NotificationCenter* notifications = &services_.notifications;
  services_.scheduler.after(collapseDelay, [notifications] { notifications->post(NotificationName::islandCollapse); });
  state_.noteMessage.set(PageTexts::Mail::sentPrefix + recipient + PageTexts::Mail::sentSuffix);
  // Last: leaving the page may end it.
  state_.view.set(IslandView::note);
}

void MailView::cancel() { state_.view.set(IslandView::choose); }
