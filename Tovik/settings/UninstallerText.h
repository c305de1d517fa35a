#pragma once
// The sentences of the self-removal and its confirmation, in one place.

#include <QString>
#include <QStringList>

namespace UninstallerText {
inline const QString pairingKeyFailed =
    QStringLiteral("Couldn't remove the iPhone pairing key: the keyring could not be reached or is locked.");
inline const QString loginItemFailed = QStringLiteral("Couldn't turn off launch at login: ");
inline const QString couldNotMove = QStringLiteral("Couldn't move %1 to the Trash.");
inline const QString noHome =
    QStringLiteral("Couldn't find your home folder, so Tovik's files were left where they are.");

inline const QString confirmTitle = QStringLiteral("Remove Tovik from this computer?");
inline const QString confirmText = QStringLiteral(
    "Tovik disconnects Agent Team from your project, forgets your iPhone, clears its settings and saved files, "
    "and moves itself to the Trash.");
inline const QString removeButton = QStringLiteral("Remove Tovik");
inline const QString cancelButton = QStringLiteral("Cancel");
inline const QString removedWithProblems = QStringLiteral("Tovik was removed, but some things need a look:");
inline const QString removed = QStringLiteral("Tovik was removed.");

// What of Tovik the removal left for the person to remove, one path a line
// (Result::kept); none means the running copy's folder was not known.
inline QString whatStays(const QStringList& kept) {
  if (kept.isEmpty())
    return QStringLiteral("Tovik could not tell which folder it runs from. Remove that copy yourself to finish.");
  return QStringLiteral("Remove what is left of Tovik yourself to finish:\n") + kept.join(u'\n');
}
inline const QString restartCodex =
    QStringLiteral("Restart any Codex session that is still open, so that it stops calling Tovik's hooks.");
}  // namespace UninstallerText
