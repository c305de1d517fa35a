#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the
// app quits through its ordinary termination path.

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>

class UnixSignalWatcher : public QObject {
  Q_OBJECT
 public:
  // Only one watcher may exist at a time: it owns the process's handlers.
  explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
  ~UnixSignalWatcher() override;

 signals:
  void received(int signalNumber);

 private:
  void drain();
  std::unique_ptr<QSocketNotifier> notifier_;
};
