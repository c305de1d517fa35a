/*
 * Runs ShelfStore on real files in a temporary home that each test gets anew. The fixture writes
 * empty files with chosen modification times, the tests then construct a store on that folder, and
 * its listing and removals are compared with what is on disk. The files are in place before the
 * store is constructed.
 */
#include "ShelfStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ShelfFolder.h"

namespace {

struct Shelf : ::testing::Test {
  ShelfFolder dirs;

  QString put(const QString& name, long mtime) {
    // ShelfFolder creates only the sources folder, which lets the missing-folder test start
    // without a shelf; the first call here makes it.
    QDir().mkpath(dirs.shelf);
    const QString path = QDir(dirs.shelf).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Explicit times keep the expected order independent of how quickly the files are written.
    ShelfFolder::setModified(path, mtime);
    return path;
  }
  static QStringList names(const ShelfStore& store) {
    QStringList out;
    for (const QUrl& url : store.files()) out << url.fileName();
    return out;
  }
};

TEST_F(Shelf, AMissingFolderIsAnEmptyShelfAndLookingItUpCreatesNothing) {
  ShelfStore store(dirs.shelf);
  EXPECT_TRUE(store.files().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dirs.shelf));
}

TEST_F(Shelf, ListsCopiesNewestFirstWithoutFoldersOrTheHiddenIndex) {
  put("old.txt", 1'000);
  put("new.txt", 3'000);
  put(".env", 2'000);
  // The latest date of all, so this file would head the list if it were not filtered out.
  put(".DS_Store", 4'000);
  QDir(dirs.shelf).mkdir(".tovik-import-LEFTOVER");
  ShelfStore store(dirs.shelf);
  EXPECT_EQ(names(store), QStringList({"new.txt", ".env", "old.txt"}));
}

TEST_F(Shelf, CopiesOfOneDateAllStayListed) {
  // Fifty equal dates would collapse into one entry if the listing were keyed by date.
  for (int i = 0; i < 50; ++i) put(QStringLiteral("f%1").arg(i), 5'000);
  put("newest", 6'000);
  ShelfStore store(dirs.shelf);
  ASSERT_EQ(store.files().size(), 51);
  EXPECT_EQ(store.files().front().fileName(), "newest");
}

TEST_F(Shelf, RemovingUnlinksOnlyAndNeverFollowsOrRecurses) {
  put("a.txt", 1'000);
  const QString keep = dirs.source("keep.txt", "precious").toLocalFile();
  ASSERT_EQ(::symlink(QFile::encodeName(keep).constData(),
                      QFile::encodeName(QDir(dirs.shelf).filePath("link")).constData()),
            0);
  QDir(dirs.shelf).mkpath("folder/inner");
  ShelfStore store(dirs.shelf);
  // The file and the link count, the folder does not.
  ASSERT_EQ(store.files().size(), 2);

  store.remove(QUrl::fromLocalFile(QDir(dirs.shelf).filePath("folder")));
  EXPECT_TRUE(QFileInfo::exists(QDir(dirs.shelf).filePath("folder/inner")));
  store.remove(QUrl::fromLocalFile(QDir(dirs.shelf).filePath("gone")));  // changes nothing
  EXPECT_EQ(store.files().size(), 2);

  store.removeAll();
  EXPECT_TRUE(store.files().isEmpty());
  EXPECT_EQ(dirs.shelfNames(), QStringList({"folder"}));
  QFile kept(keep);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "precious");
}

}  // namespace
