// The shared instances of the desk tools, put together here because they
// reach the app's store.

#include <QGuiApplication>

#include "AppState.h"
#include "ClipboardHistory.h"
#include "FrontmostApplication.h"
#include "QtPasteboard.h"
#include "QtScheduler.h"

namespace {

// The desktop's clipboard where Qt has one; the offscreen and minimal
// platforms share none with other programs.
Pasteboard& standardPasteboard() {
  const QString platform = QGuiApplication::platformName();
  if (platform == u"offscreen" || platform == u"minimal") {
    static MemoryPasteboard memory;
    return memory;
  }
  // Kept to the end of the process, past the application's clipboard.
  static auto* desktop = new QtPasteboard;
  return *desktop;
}

ClipboardHistory::FrontApplication frontApplication() {
  const std::optional<QString> windowClass = FrontmostApplication::shared().windowClass();
  return {windowClass, windowClass};
}

}  // namespace

ClipboardHistory& ClipboardHistory::shared() {
  static ClipboardHistory history({.pasteboard = &standardPasteboard(),
                                   .frontApplication = frontApplication,
                                   .scheduler = &QtScheduler::shared(),
                                   .now = [] { return QDateTime::currentDateTime(); },
                                   .enabled = [] { return AppState::shared().clipboardEnabled(); }});
  return history;
}
