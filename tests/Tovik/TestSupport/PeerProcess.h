#pragma once
// A QProcess whose program, and all it starts, ends with the object or with
// the test (see ProcessGroup.h): the daemons, players and peers of a test.
// Stopping asks the whole group to end, waits, then kills what is left.

#include <QProcess>

#include "ProcessGroup.h"

class PeerProcess : public QProcess {
 public:
  explicit PeerProcess(QObject* parent = nullptr) : QProcess(parent) {
    const pid_t test = ::getpid();
    setChildProcessModifier([test] { ProcessGroup::adopt(test); });
    connect(this, &QProcess::started, this, [this] { group_ = pid_t(processId()); });
  }
  ~PeerProcess() override { stop(); }

  // Ends the program and whatever it started, which have `graceMs` after
  // SIGTERM to end on their own.
  void stop(int graceMs = 5000) {
    if (group_ <= 0) return;
    ::kill(-group_, SIGTERM);
    if (state() != QProcess::NotRunning) waitForFinished(graceMs);
    ::kill(-group_, SIGKILL);
    waitForFinished(5000);
    group_ = -1;
  }

 private:
  pid_t group_ = -1;
};
