/*
 * Asks xdg-mime which program handles codex links and, when it names one, starts xdg-open on the
 * conversation's link or the bare app link. Normal end, deadline and failed start all lead to one
 * shared answer.
 */
#include "CodexAppOpener.h"

#include <QProcess>
#include <QTimer>
#include <memory>

#include "CodexAttentionPolicy.h"

namespace CodexAppOpener {

void openCodex(const QString& rootID, std::function<void(bool)> done) {
  const QString link = CodexAttentionPolicy::conversationURL(rootID).value_or(appLink);
  auto* query = new QProcess;
  auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
  // Exactly one answer, whichever way the query ends.
  auto answer = [query, finish](bool opened) {
    // Both signal handlers share this function object, so emptying it before the call turns a
    // later signal into a no-op.
    if (!*finish) return;
    auto callback = std::exchange(*finish, nullptr);
    query->deleteLater();
    callback(opened);
  };
  QObject::connect(query, &QProcess::finished, query, [query, link, answer](int code, QProcess::ExitStatus status) {
    const QString handler = QString::fromUtf8(query->readAllStandardOutput()).trimmed();
    if (status != QProcess::NormalExit || code != 0 || handler.isEmpty()) return answer(false);
    answer(QProcess::startDetached(QStringLiteral("xdg-open"), {link}));
  });
  QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) answer(false);
  });
  // A killed process still emits finished, with a crash status, and that answers false.
  QTimer::singleShot(queryDeadlineMs, query, [query] { query->kill(); });
  query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), scheme});
}

}  // namespace CodexAppOpener
