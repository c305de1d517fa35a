#pragma once
// Opens a lead task's thread in the Codex desktop app, or just the app: the
// desktop's handler of codex: links (xdg-mime) opens the thread link, or
// "codex://" when the root id gives none. Without a handler Codex is not
// installed as a desktop app and nothing is opened.

#include <QString>
#include <functional>

namespace CodexAppOpener {

inline const QString scheme = QStringLiteral("x-scheme-handler/codex");
inline const QString appLink = QStringLiteral("codex://");
constexpr int queryDeadlineMs = 5000;

// `done` runs once on the main thread: true when the link was handed to the
// handler, false without a handler or when xdg-open could not start.
void openCodex(const QString& rootID, std::function<void(bool)> done);

}  // namespace CodexAppOpener
