#pragma once
// The calendars of Evolution Data Server, read asynchronously on GLib's main
// loop (which Qt's event loop runs). The registry answering on the session
// bus is what "available" means; every enabled calendar is read.

#include <memory>

#include "CalendarSource.h"

class EdsCalendarSource final : public CalendarSource {
 public:
  EdsCalendarSource();
  ~EdsCalendarSource() override;

  State state() const override;
  void connect(std::function<void()> done) override;
  void fetch(const QDateTime& from, const QDateTime& to,
             std::function<void(std::vector<CalendarEvent>)> done) override;

  // How long the registry may stay silent before it counts as absent.
  static constexpr int registryTimeoutMs = 10000;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
