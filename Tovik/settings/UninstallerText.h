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

// Where the removal left the copy that runs: its folder (empty when it could
// not be known) and the install's links that still lead into it.
inline QString keptCopy(const QString& folder, const QStringList& links) {
  if (folder.isEmpty()) return QStringLiteral("Tovik could not tell which folder it runs from. Remove that copy yourself to finish.");
  if (links.isEmpty()) return QStringLiteral("Tovik itself stays in %1. Remove it yourself to finish.").arg(folder);
  QString named = links.back();
  if (links.size() > 1) named = QStringList(links.begin(), links.end() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + named;
  return QStringLiteral("Tovik itself stays in %1, and so %2 the %3 %4 to it. Remove them yourself to finish.")
      .arg(folder, links.size() > 1 ? QStringLiteral("do") : QStringLiteral("does"),
           links.size() > 1 ? QStringLiteral("links") : QStringLiteral("link"), named);
}
}  // namespace UninstallerText
