#pragma once
// Texts from Codex, the workers and the user's files as the cards show them:
// always plain, and with every character that would otherwise act unseen
// (move the cursor, reverse the reading order, hide itself) drawn visibly,
// so what the user approves is what Codex asked.

#include <QString>
#include <string_view>

namespace CodexVisibleText {

// The text with its hidden characters made visible: C0 controls other than
// line feed and tab as their Control Pictures (U+2400 onwards, DEL as
// U+2421); C1 controls, format characters (bidi embeddings, overrides,
// isolates and marks, zero-width characters) and the line and paragraph
// separators as "⟨U+XXXX⟩". Invalid UTF-8 shows as U+FFFD.
QString shown(std::string_view utf8);
QString shown(const QString& text);

// A tooltip that shows the text as it is, never as markup, in lines of
// about sixty characters.
QString toolTip(const QString& text);

// The last component of a folder path (a trailing slash ignored), shown.
QString folderName(std::string_view path);

// "Tovik Team · " and the folder's name.
QString teamTitle(std::string_view project);

}  // namespace CodexVisibleText
