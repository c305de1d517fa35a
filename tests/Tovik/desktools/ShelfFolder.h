#pragma once
// A private home with a shelf folder for one test, and small file helpers.

#include <sys/stat.h>
#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

struct ShelfFolder {
  QTemporaryDir home;
  QString shelf = home.filePath(QStringLiteral("inbox"));
  QString sources = home.filePath(QStringLiteral("sources"));

  ShelfFolder() { QDir().mkpath(sources); }

  // A file among the sources with these bytes and this modification time
  // (seconds since the epoch; 0 keeps the current time).
  QUrl source(const QString& name, const QByteArray& bytes = "data", long mtime = 0) const {
    const QString path = QDir(sources).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    f.close();
    if (mtime) setModified(path, mtime);
    return QUrl::fromLocalFile(path);
  }

  static void setModified(const QString& path, long mtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
  }

  QStringList shelfNames() const {
    return QDir(shelf).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  QByteArray shelved(const QString& name) const {
    QFile f(QDir(shelf).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};
