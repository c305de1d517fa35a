/*
 * Makes the shared history on first use and switches its running flag.
 */
#include "ClipboardHistory.h"

ClipboardHistory& ClipboardHistory::shared() {
  static auto* history = new ClipboardHistory();
  return *history;
}

void ClipboardHistory::start() { running_ = true; }

void ClipboardHistory::stop() { running_ = false; }
