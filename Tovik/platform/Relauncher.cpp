/*
 * Builds the waiting shell's command line, starts it detached so that it outlives this process,
 * and quits only once it has started.
 */
#include "Relauncher.h"

#include <QCoreApplication>
#include <QProcess>
#include <unistd.h>

namespace Relauncher {

// The id becomes the script's $1 and the program its $2.
QStringList arguments(pid_t pid, const QString& program) {
  // "tovik-relaunch" is the script's $0.
  return {QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral("tovik-relaunch"), QString::number(pid),
          program};
}

bool startAfter(pid_t pid, const QString& program) {
  QProcess process;
  process.setProgram(QString::fromUtf8(shell));
  process.setArguments(arguments(pid, program));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

bool relaunch(const QString& program) {
  // A failed start leaves the application running.
  if (!startAfter(::getpid(), program)) return false;
  QCoreApplication::quit();
  return true;
}

}  // namespace Relauncher
