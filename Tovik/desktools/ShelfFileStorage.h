#pragma once
// Stores one dropped file on the shelf as a copy under a name no other copy
// has: the copy is written into a private staging folder and then moved into
// place with a rename that refuses to replace, so two saves running at once
// (also in two processes) never overwrite each other or an older copy.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// What `save` reports when it fails: the text shown to the person, one line
// per file.
struct ShelfSaveError {
  enum class Kind { notLocal, notFile, cancelled, system };
  Kind kind = Kind::system;
  QString description;
  bool operator==(const ShelfSaveError&) const = default;
};

struct ShelfFileStorage {
  // The folder that receives the copies.
  QString directory;

  struct Failure {
    static inline const QString notLocal = QStringLiteral("Choose a file saved on this computer.");
    static inline const QString notFile = QStringLiteral("Folders cannot be added yet. Drop individual files instead.");
    static inline const QString cancelled = QStringLiteral("The import was cancelled.");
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

  // The name tried for `number` (1: the name itself), e.g. "archive.tar 2.gz".
  static QByteArray candidateName(const QByteArray& name, int number);
  // A local file's path as the file system's bytes and back: a name that is
  // not UTF-8 survives the trip through a URL.
  static QByteArray pathBytes(const QUrl& url);
  static QUrl urlFromBytes(const QByteArray& path);
  // The text after the last "." unless that "." begins the name.
  static QByteArray extension(const QByteArray& name);
};
