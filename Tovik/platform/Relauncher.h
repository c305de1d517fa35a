#pragma once
// Starts the application again once this process has ended, as an update
// does. A small shell waits for this process id to disappear and then runs
// the program; both the id and the program's path reach the shell as its own
// arguments, never inside its script, so no path can change what it runs.

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace Relauncher {

inline constexpr const char* shell = "/bin/sh";
inline constexpr const char* script = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"";

// The shell's arguments that wait for `pid` and then run `program`.
QStringList arguments(pid_t pid, const QString& program);

// Starts the waiting shell, detached, with its output going nowhere; true
// when it started, and then the application is asked to quit.
bool relaunch(const QString& program);
// The same for another process id; the application is not asked to quit.
bool startAfter(pid_t pid, const QString& program);

}  // namespace Relauncher
