#include "MacMonitor.h"

MacMonitor& MacMonitor::shared() {
  static auto* service = new MacMonitor();
  return *service;
}

void MacMonitor::start() { running_ = true; }

void MacMonitor::stop() { running_ = false; }
