#pragma once
// The page of `mail`: hands the file last dropped on the island to the
// user's mail program, with a recipient, a subject (the file's name unless
// changed) and an optional message. A widget page: its fields take the
// keyboard. The page checks the address first; the mail program then opens
// a new message ready to send. Its failure stays on the page's status line;
// its success plays a sound, makes the mascot wink, shows the note page and
// collapses the island two seconds later.

#include <QLocale>
#include <QPointer>
#include <functional>
#include <memory>

#include "IslandPage.h"
#include "MailHandoff.h"

class AppState;
class MailPageWidget;
class NotificationCenter;
class Scheduler;

class MailView : public IslandPage {
 public:
  static constexpr double focusDelay = 0.25;
  static constexpr double collapseDelay = 2.0;

  struct Services {
    NotificationCenter& notifications;
    Scheduler& scheduler;
    MailHandoff::Services handoff;
    std::function<void(const QString&)> playSound;
    QLocale locale = QLocale();
  };

  MailView(AppState& state, Services services);
  ~MailView() override;

  // The recipient, spaces and tabs trimmed from both ends: one "@" between
  // runs without white space or "@", a "." inside the part after it. An
  // address beginning with "-" or "mailto:" is refused: the mail helper
  // would take it as an option or as a URL with fields of its own.
  static bool toIsValid(const QString& to);
  // The dropped file's size ("1.2 MB"); empty without one.
  QString attachmentDetails() const;

  QWidget* widget() override;
  void paint(QPainter& painter, double now) override;
  void paintBackdrop(QPainter& painter) override;
  bool keyWithoutFocus(const QKeyEvent& key) override;
  void appeared(double now) override;
  void disappeared() override;

  // The send button: checks the address, then hands the message over.
  void send();
  void cancel();

  MailPageWidget& form() const { return *widget_; }
  QString statusMessage() const;
  bool isSending() const { return handoff_.busy(); }

 private:
  void handed(MailHandoff::Outcome outcome, const QString& recipient);
  void succeed(const QString& recipient);

  AppState& state_;
  Services services_;
  MailHandoff handoff_;
  std::unique_ptr<MailPageWidget> widget_;
};
