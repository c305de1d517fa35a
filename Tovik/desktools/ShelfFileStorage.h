#pragma once
// Stores one dropped file on the shelf as a copy under a name no other copy
// has: the copy is written into a private staging folder and then moved into
// place with a rename that refuses to replace, so two saves running at once
// (also in two processes) never overwrite each other or an older copy.
//
// Everything happens inside the shelf folder itself: it is opened without
// following a link and must be a folder of this user, and every file is
// made through that open folder, so a shelf folder swapped for a link to
// somewhere else is refused and nothing is written there. A copy keeps its
// source's bytes, holes (a sparse file stays sparse), modification time and
// permission bits, less set-user-ID, set-group-ID and sticky.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string_view>

#include "UniqueFd.h"

// What `save` reports when it fails: the text shown to the person, one line
// per file.
struct ShelfSaveError {
  // What was dropped when it is not a file that can be copied, or why it
  // could not be read.
  enum class Kind { notLocal, folder, pipe, socket, device, otherKind, brokenLink, unreadable, cancelled, system };
  Kind kind = Kind::system;
  QString description;
  bool operator==(const ShelfSaveError&) const = default;
};

struct ShelfFileStorage {
  // The folder that receives the copies.
  QString directory;

  struct Failure {
    static inline const QString notLocal = QStringLiteral("Choose a file saved on this computer.");
    static inline const QString folder = QStringLiteral("Folders cannot be added yet. Drop individual files instead.");
    static inline const QString pipe = QStringLiteral("Pipes cannot be added. Drop a file instead.");
    static inline const QString socket = QStringLiteral("Sockets cannot be added. Drop a file instead.");
    static inline const QString device = QStringLiteral("Devices cannot be added. Drop a file instead.");
    static inline const QString otherKind = QStringLiteral("Only files can be added. Drop a file instead.");
    static inline const QString brokenLink =
        QStringLiteral("The link leads nowhere: what it points to was moved or deleted.");
    static inline const QString unreadable = QStringLiteral("You are not allowed to read this file.");
    static inline const QString cancelled = QStringLiteral("The import was cancelled.");
    // %1: the shelf folder.
    static inline const QString notOwnFolder =
        QStringLiteral("The shelf folder %1 is a link or not your own folder, so nothing was saved there.");
    // %1: the system's reason, %2: the shelf folder.
    static inline const QString shelfRefused = QStringLiteral("The shelf could not take the copy: %1 (%2)");
  };
  static inline const QString stagingPrefix = QStringLiteral(".tovik-import-");
  static inline const QString hiddenIndexName = QStringLiteral(".DS_Store");

  struct Result {
    std::optional<QUrl> copy;  // set on success
    std::optional<ShelfSaveError> error;
  };

  // Blocking; any thread. `cancelled` is asked before anything is done, after
  // the copy and before every further candidate name.
  Result save(const QUrl& dropped, const std::function<bool()>& cancelled = {}) const;

  // The name tried for `number` (1: the name itself), e.g. "archive.tar 2.gz";
  // the stem is shortened, never inside a UTF-8 character, so that the name
  // fits the file system's 255 bytes.
  static QByteArray candidateName(const QByteArray& name, int number);
  static constexpr int longestName = 255;

  // The shelf folder opened as itself: invalid, with `error` set, when it
  // cannot be opened; `foreign` when it is a link, not a folder, or someone
  // else's. With `create`, it is made first (0700, parents as needed).
  struct OpenedFolder {
    UniqueFd fd;
    int error = 0;
    bool foreign = false;
  };
  static OpenedFolder openFolder(const QString& directory, bool create);

  // Whether `name` is a staging folder's (".tovik-import-" and a UUID).
  static bool isStagingName(std::string_view name);
  // Removes the staging folders that imports killed midway left in the
  // shelf folder; those of imports still running stay.
  static void removeLeftovers(const QString& directory);
  // A local file's path as the file system's bytes and back: a name that is
  // not UTF-8 survives the trip through a URL.
  static QByteArray pathBytes(const QUrl& url);
  static QUrl urlFromBytes(const QByteArray& path);
  // The text after the last "." unless that "." begins the name.
  static QByteArray extension(const QByteArray& name);
};
