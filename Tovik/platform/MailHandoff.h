#pragma once
// Hands a message to the user's mail program through xdg-email, which opens
// a new message there (to, subject, body, attachment) for the user to send.
// The message goes over as one mailto URL that we percent-encode in full:
// xdg-email passes its --subject and --body values through the shell's echo,
// which eats backslashes (a "\t" turns into a tab, a "\c" cuts the rest),
// while an encoded URL holds none. The program is started with an argument
// list, never through a shell, and without blocking the main thread. A launcher
// that keeps the mail program in front never exits on its own, so one still
// running after `patience` seconds counts as handed over.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;

class MailHandoff {
 public:
  struct Message {
    QString to;
    QString subject;
    QString body;
    // A local path; left out when empty.
    QString attachment;
  };

  enum class Outcome { handedOver, noMailProgram, failed };

  struct Services {
    Scheduler& scheduler;
    QString program = QStringLiteral("xdg-email");
    // None: the app's own environment.
    std::optional<QProcessEnvironment> environment = std::nullopt;
    double patience = 3;
  };

  // xdg-email's exit status when no method of opening mail is found.
  static constexpr int noMethodStatus = 3;

  explicit MailHandoff(Services services);
  ~MailHandoff();
  MailHandoff(const MailHandoff&) = delete;
  MailHandoff& operator=(const MailHandoff&) = delete;

  // The mailto URL of `message` (RFC 6068): every value percent-encoded,
  // line feeds sent as CRLF; an empty subject, body or attachment is left
  // out.
  static QString mailtoURL(const Message& message);

  // Starts the hand-off; `done` runs once on the main thread. False, and
  // nothing started, while an earlier hand-off has not finished.
  bool start(const Message& message, std::function<void(Outcome)> done);
  bool busy() const;

 private:
  struct Run;
  Services services_;
  std::shared_ptr<Run> run_;
};
