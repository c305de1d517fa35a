/*
 * Builds a mailto URL, starts the mail launcher with it and reports one outcome. Process exit,
 * failure to start and the deadline all lead to Run::finish(), where the first to arrive wins. The
 * handlers hold the Run weakly, so a process that outlasts it still cleans itself up.
 */
#include "MailHandoff.h"

#include <QProcess>
#include <QUrl>

#include "Scheduler.h"

// One hand-off: the process, its deadline and the caller's callback. The
// process outlives the hand-off when it is still running at the deadline
// (the mail program is in front), and deletes itself once it ends.
struct MailHandoff::Run {
  QProcess* process = nullptr;
  ScheduledWork deadline;
  std::function<void(Outcome)> done;

  void finish(Outcome outcome) {
    deadline.cancel();
    // The callback is taken out before it runs: a later finish() does nothing, and busy() is
    // already false, so the callback may start another hand-off.
    if (auto callback = std::exchange(done, nullptr)) callback(outcome);
  }
};

MailHandoff::MailHandoff(Services services) : services_(std::move(services)) {}

// Drops the callback without calling it; a launcher still running is left alone.
MailHandoff::~MailHandoff() {
  if (run_) {
    run_->deadline.cancel();
    run_->done = nullptr;
  }
}

QString MailHandoff::mailtoURL(const Message& message) {
  QString body = message.body;
  // CRLF is reduced to LF first; otherwise an existing "\r\n" would become "\r\r\n".
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  QByteArray url = "mailto:" + QUrl::toPercentEncoding(message.to, "@");
  char separator = '?';
  auto add = [&](const char* name, const QString& value, const QByteArray& keep = {}) {
    if (value.isEmpty()) return;
    url += separator + QByteArray(name) + '=' + QUrl::toPercentEncoding(value, keep);
    separator = '&';
  };
  add("subject", message.subject);
  add("body", body);
  add("attach", message.attachment, "/");
  return QString::fromLatin1(url);
}

bool MailHandoff::busy() const { return run_ && run_->done; }

bool MailHandoff::start(const Message& message, std::function<void(Outcome)> done) {
  if (busy()) return false;
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  run->process = new QProcess;
  QProcess* process = run->process;
  process->setProgram(services_.program);
  process->setArguments({mailtoURL(message)});
  if (services_.environment) process->setProcessEnvironment(*services_.environment);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  std::weak_ptr<Run> weak = run;
  QObject::connect(process, &QProcess::finished, process, [weak, process](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    auto r = weak.lock();
    if (!r) return;
    if (status != QProcess::NormalExit) r->finish(Outcome::failed);
    else if (code == 0) r->finish(Outcome::handedOver);
    else r->finish(code == noMethodStatus ? Outcome::noMailProgram : Outcome::failed);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [weak, process](QProcess::ProcessError error) {
    // Other errors, such as a crash, are followed by finished(), which handles them. A failed
    // start is not, so the process is deleted here.
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    if (auto r = weak.lock()) r->finish(Outcome::failed);
  });
  run->deadline = services_.scheduler.after(services_.patience, [weak] {
    if (auto r = weak.lock()) r->finish(Outcome::handedOver);
  });
  // Set before start() so that the Run is in place if an error is signalled at once. This releases
  // an earlier, finished Run, whose process may still be open.
  run_ = run;
  process->start();
  return true;
}
