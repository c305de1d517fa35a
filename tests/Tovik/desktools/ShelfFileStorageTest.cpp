/*
 * Saves files into a shelf folder on a real file system and checks the name, bytes, date and
 * permissions of the copy, the reason given for a refusal, and what remains in the folder
 * afterwards. A save works in a staging folder and then gives the copy its name, so the tests
 * compare the whole folder listing to catch leftovers. The optional second argument of save is a
 * question put at several steps: true cancels, and a counter in it lets a test act at a chosen
 * step. Threads, forked processes and a small mounted disk produce the races, kills and full disk
 * that plain calls cannot.
 */
#include "ShelfFileStorage.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "ChildAtWork.h"
#include "FileDropHandler.h"
#include "ShelfFolder.h"
#include "ShelfStore.h"

namespace {

struct ShelfSave : ::testing::Test {
  ShelfFolder dirs;
  ShelfFileStorage storage{dirs.shelf};

  // A failure becomes text in the returned name, so a failed comparison prints the reason and an
  // empty copy is not read.
  QString saveName(const QUrl& url) {
    const auto result = storage.save(url);
    if (!result.copy) return QStringLiteral("<error: %1>").arg(result.error ? result.error->description : QString());
    return result.copy->fileName();
  }
};

// Number 1 means the name as it is. From 2 on, the number goes before the last dot, so
// archive.tar.gz turns into "archive.tar 2.gz". A leading dot belongs to the name and a final dot
// has no extension after it, so .env and "trailing." get the number at the end.
TEST(ShelfNames, NumberGoesBeforeTheLastExtensionUnlessTheNameStartsWithIt) {
  const struct {
    const char* name;
    int number;
    const char* expected;
  } cases[] = {
      {"notes.txt", 1, "notes.txt"},         {"notes.txt", 2, "notes 2.txt"},
      {"notes.txt", 12, "notes 12.txt"},     {"README", 2, "README 2"},
      {"archive.tar.gz", 2, "archive.tar 2.gz"}, {".DS_Store", 2, ".DS_Store 2"},
      {".env", 3, ".env 3"},                 {"trailing.", 2, "trailing. 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShelfFileStorage::candidateName(c.name, c.number), c.expected) << c.name;
}

TEST(ShelfNames, ANumberedNameFitsTheNameLimitByShorteningTheStem) {
  const QByteArray e2 = "\xc3\xa9";  // é, two bytes
  // The limit is 255 bytes, not characters. 251 letters and ".txt" fill it exactly, so " 2" costs
  // the stem two letters: 249 + 2 + 4 = 255. With 125 two-byte characters the name has 254 bytes
  // and " 2" makes 256. One byte too many still removes a whole character, which leaves 248 + 2 +
  // 4 = 254.
  const struct {
    QByteArray name;
    int number;
    QByteArray expectedTail;
  } cases[] = {
      {QByteArray(251, 'a') + ".txt", 1, ".txt"},
      {QByteArray(251, 'a') + ".txt", 2, "a 2.txt"},
      {QByteArray(251, 'a') + ".txt", 123, "a 123.txt"},
      {QByteArray(255, 'b'), 2, "b 2"},
      {e2.repeated(125) + ".txt", 2, e2 + " 2.txt"},     // never half a character
      {e2.repeated(125) + ".txt", 10, e2 + " 10.txt"},
      {"x." + QByteArray(253, 'z'), 2, "z 2"},            // no room for a stem: the whole name is cut
  };
  for (const auto& c : cases) {
    const QByteArray name = ShelfFileStorage::candidateName(c.name, c.number);
    EXPECT_LE(name.size(), 255) << c.number;
    EXPECT_TRUE(name.endsWith(c.expectedTail)) << name.right(12).toStdString();
    // Decoding replaces a broken sequence with another character, so a name cut inside a character
    // would not come back the same.
    EXPECT_TRUE(QString::fromUtf8(name).toUtf8() == name) << "valid UTF-8";
    if (c.number == 1) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST_F(ShelfSave, RepeatedDropsTakeTheLowestFreeNumberAndKeepBytesAndDate) {
  // The last argument is the modification time of the source, which the copy must carry in place
  // of the time it was made.
  const QUrl notes = dirs.source("notes.txt", "hello", 1'600'000'000);
  EXPECT_EQ(saveName(notes), "notes.txt");
  EXPECT_EQ(saveName(notes), "notes 2.txt");
  EXPECT_EQ(saveName(notes), "notes 3.txt");
  // This leaves a gap below "notes 3.txt". The next save has to fill it, not go on to 4.
  ASSERT_TRUE(QFile::remove(QDir(dirs.shelf).filePath("notes 2.txt")));
  EXPECT_EQ(saveName(notes), "notes 2.txt");
  EXPECT_EQ(dirs.shelved("notes 2.txt"), "hello");
  EXPECT_EQ(QFileInfo(QDir(dirs.shelf).filePath("notes 2.txt")).lastModified().toSecsSinceEpoch(), 1'600'000'000);
  struct stat folder{};
  ASSERT_EQ(::stat(QFile::encodeName(dirs.shelf).constData(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(dirs.shelfNames(), QStringList({"notes 2.txt", "notes 3.txt", "notes.txt"}));  // no staging folder
}

TEST_F(ShelfSave, HiddenIndexNameIsNumberedFromTwoAndHiddenFilesKeepTheirName) {
  // The shelf is still empty, so the 2 does not come from a clash: this one name is treated as
  // taken from the start. Being hidden is not the reason, as .env shows.
  EXPECT_EQ(saveName(dirs.source(".DS_Store")), ".DS_Store 2");
  EXPECT_EQ(saveName(dirs.source(".env")), ".env");
}

TEST_F(ShelfSave, ALinkIsStoredUnderItsOwnNameWithTheTargetsBytes) {
  dirs.source("b.pdf", "%PDF target");
  const QString link = QDir(dirs.sources).filePath("a.txt");
  // The target is relative and resolves in the link's own folder.
  ASSERT_EQ(::symlink("b.pdf", QFile::encodeName(link).constData()), 0);
  EXPECT_EQ(saveName(QUrl::fromLocalFile(link)), "a.txt");
  EXPECT_EQ(dirs.shelved("a.txt"), "%PDF target");
  // The copy has to be a regular file, or it would lose its contents once the target was moved or
  // deleted.
  EXPECT_FALSE(QFileInfo(QDir(dirs.shelf).filePath("a.txt")).isSymLink());
}

TEST_F(ShelfSave, ANameThatIsNotUtf8Survives) {
  // A lone \xe9 byte is not valid UTF-8, and a detour through QString could change it. The name
  // therefore travels as raw bytes, in through urlFromBytes and out through pathBytes.
  const QByteArray raw = QFile::encodeName(dirs.sources) + "/caf\xe9.txt";
  {
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
  }
  const auto result = storage.save(ShelfFileStorage::urlFromBytes(raw));
  ASSERT_TRUE(result.copy) << result.error->description.toStdString();
  EXPECT_EQ(ShelfFileStorage::pathBytes(*result.copy), QFile::encodeName(dirs.shelf) + "/caf\xe9.txt");
  struct stat st{};
  EXPECT_EQ(::stat(ShelfFileStorage::pathBytes(*result.copy).constData(), &st), 0);
  // Qt's own clean-up cannot name these files.
  ::unlink(ShelfFileStorage::pathBytes(*result.copy).constData());
  ::unlink(raw.constData());
}

// Each kind of item that is not a file gets its own reason, never another's.
TEST_F(ShelfSave, BadDropsFailWithTheirOwnReasonAndLeaveNothingBehind) {
  using Kind = ShelfSaveError::Kind;
  using Failure = ShelfFileStorage::Failure;
  QDir(dirs.sources).mkdir("folder");
  const QByteArray fifo = QFile::encodeName(QDir(dirs.sources).filePath("pipe"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QString socketPath = QDir(dirs.sources).filePath("socket");
  // Binding is what creates the socket file, and nobody has to listen on it.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is not written, so the path ends in a null.
  std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const QString dangling = QDir(dirs.sources).filePath("dangling");
  ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);
  // A link is judged by what it leads to: this one must be refused as a folder, the dangling one
  // as a broken link.
  const QString linkToFolder = QDir(dirs.sources).filePath("folder link");
  ASSERT_EQ(::symlink("folder", QFile::encodeName(linkToFolder).constData()), 0);
  const struct {
    QUrl url;
    Kind kind;
    QString text;  // empty: the system's reason with the path
  } cases[] = {
      {QUrl::fromLocalFile(QDir(dirs.sources).filePath("folder")), Kind::folder, Failure::folder},
      {QUrl::fromLocalFile(linkToFolder), Kind::folder, Failure::folder},
      {QUrl::fromLocalFile(QFile::decodeName(fifo)), Kind::pipe, Failure::pipe},
      {QUrl::fromLocalFile(socketPath), Kind::socket, Failure::socket},
      {QUrl::fromLocalFile("/dev/zero"), Kind::device, Failure::device},
      {QUrl::fromLocalFile(dangling), Kind::brokenLink, Failure::brokenLink},
      {QUrl("https://example.org/a.txt"), Kind::notLocal, "Choose a file saved on this computer."},
      {QUrl::fromLocalFile(QDir(dirs.sources).filePath("deleted.txt")), Kind::system, {}},
  };
  for (const auto& c : cases) {
    const auto result = storage.save(c.url);
    ASSERT_FALSE(result.copy) << c.url.toString().toStdString();
    EXPECT_EQ(result.error->kind, c.kind) << c.url.toString().toStdString();
    // Only the deleted file has no fixed text. Its wording comes from the system, so the check
    // asks just for the path in it.
    if (!c.text.isEmpty()) EXPECT_EQ(result.error->description, c.text) << c.url.toString().toStdString();
    else EXPECT_TRUE(result.error->description.contains(c.url.toLocalFile())) << result.error->description.toStdString();
  }
  ::close(sock);
  // Covers all the refusals at once: neither a copy nor a staging folder may remain from one of
  // them.
  EXPECT_EQ(dirs.shelfNames(), QStringList());
}

// The superuser reads every file, so as root the save runs in a child that
// has dropped to an unprivileged user who owns the folders but cannot read the file.
TEST_F(ShelfSave, AnUnreadableFileFailsWithoutAStagingFolder) {
  const QUrl url = dirs.source("secret.txt");
  const QByteArray secret = QFile::encodeName(url.toLocalFile());
  ASSERT_EQ(::chmod(secret.constData(), 0), 0);
  if (::geteuid() != 0) {
    const auto result = storage.save(url);
    EXPECT_FALSE(result.copy);
    EXPECT_EQ(result.error->description, ShelfFileStorage::Failure::unreadable);
  } else {
    const uid_t nobody = 65534;
    // The user gets the folders so that the shelf can be created in them. Owning the file does not
    // help: with mode 0 its owner cannot read it either.
    for (const QString& path : {dirs.home.path(), dirs.sources, url.toLocalFile()})
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0) << path.toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The order matters: the groups can only be changed while the process is still root, so the
      // user ID goes last.
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(2);
      // Only the file may stand in the way: the shelf's folder is writable.
      if (::access(secret.constData(), R_OK) == 0 || ::access(QFile::encodeName(dirs.home.path()).constData(), W_OK) != 0)
        _exit(3);
      // A failed expectation in the child would not reach the parent's test result, so the outcome
      // travels as an exit code. _exit also skips the destructors, which leaves the fixture's
      // folders for the parent to clean up.
      const auto result = storage.save(url);
      if (result.copy) _exit(1);
      _exit(result.error->kind == ShelfSaveError::Kind::unreadable ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the unreadable file was saved; 2: could not drop privileges; "
                                         "3: the file stayed readable or the folder unwritable; "
                                         "4: refused for another reason than its permission";
  }
  EXPECT_EQ(dirs.shelfNames(), QStringList());
}

TEST_F(ShelfSave, CancellingStopsBeforeTheCopyOrBetweenNamesWithoutLeftovers) {
  const QUrl url = dirs.source("x");
  EXPECT_EQ(storage.save(url, [] { return true; }).error->kind, ShelfSaveError::Kind::cancelled);
  EXPECT_EQ(dirs.shelfNames(), QStringList());
  // Puts "x" on the shelf so that the next save of it meets a name clash.
  ASSERT_TRUE(storage.save(url).copy);
  int asked = 0;
  // The first question comes before the copy, the second after it; the third,
  // after the name clash, cancels.
  EXPECT_EQ(storage.save(url, [&] { return ++asked >= 3; }).error->kind, ShelfSaveError::Kind::cancelled);
  // The second copy had already been made when the save was cancelled, so it must have been
  // removed, while the earlier "x" stays.
  EXPECT_EQ(dirs.shelfNames(), QStringList({"x"}));
}

// Both copies of "x" land, as "x" and "x 2", each with its own bytes.
void expectBothKept(const ShelfFolder& dirs, const QString& name) {
  // filter matches part of a name, so "x1" would also find "x10". The caller counts its rounds
  // upwards and checks each one at once, before such longer names exist.
  EXPECT_EQ(dirs.shelfNames().filter(name), QStringList({name, name + " 2"}));
  QStringList contents{dirs.shelved(name), dirs.shelved(name + " 2")};
  // Either save may win the plain name, so the contents are sorted and only the pair is compared.
  contents.sort();
  EXPECT_EQ(contents, QStringList({"first", "second"}));
}

// Two files of one name need two folders. The different bytes show whether one copy overwrote the
// other.
struct TwoSources {
  QUrl first, second;
  TwoSources(const ShelfFolder& dirs, const QString& name) {
    QDir(dirs.sources).mkpath("1");
    QDir(dirs.sources).mkpath("2");
    first = dirs.source("1/" + name, "first");
    second = dirs.source("2/" + name, "second");
  }
};

TEST_F(ShelfSave, TwoThreadsSavingOneNameAtOnceKeepBoth) {
  // One round may miss the race, so it is run twenty times, each under a fresh name.
  for (int round = 0; round < 20; ++round) {
    const QString name = QStringLiteral("x%1").arg(round);
    const TwoSources src(dirs, name);
    std::atomic<int> ready{0};
    auto run = [&](const QUrl& url) {
      // Each thread counts itself in and waits for the other, so both saves begin at nearly the
      // same moment.
      ++ready;
      while (ready < 2) std::this_thread::yield();
      return storage.save(url).copy.has_value();
    };
    bool ok1 = false, ok2 = false;
    std::thread t1([&] { ok1 = run(src.first); });
    std::thread t2([&] { ok2 = run(src.second); });
    t1.join();
    t2.join();
    // Reading both flags without a lock is fine here because the joins come first.
    EXPECT_TRUE(ok1 && ok2);
    expectBothKept(dirs, name);
  }
  EXPECT_TRUE(dirs.shelfNames().filter(ShelfFileStorage::stagingPrefix).isEmpty());
}

TEST_F(ShelfSave, TwoProcessesSavingOneNameAtOnceKeepBoth) {
  const TwoSources src(dirs, "x");
  // Nothing is ever written to this pipe. A read on it returns only when every write end is
  // closed, which releases both children together.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t children[2];
  const QUrl urls[2] = {src.first, src.second};
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      ::close(gate[1]);
      // The child has to close its own write end first, or its read would wait for itself and
      // never return.
      char c;
      (void)::read(gate[0], &c, 1);  // both start when the gate closes
      _exit(storage.save(urls[i]).copy ? 0 : 1);
    }
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // Both children must have ended before the folder is compared.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  expectBothKept(dirs, "x");
}

TEST_F(ShelfSave, ALongNameDroppedTwiceGetsAShortenedNumberedName) {
  const QString name = QString(251, 'n') + ".txt";
  const QUrl url = dirs.source(name, "long");
  EXPECT_EQ(saveName(url), name);
  const QString second = saveName(url);
  // The full name has 251 + 4 = 255 bytes, so " 2" pushes two letters out of the stem and 249
  // remain.
  EXPECT_EQ(second, QString(249, 'n') + " 2.txt");
  EXPECT_EQ(dirs.shelved(second), "long");
}

TEST_F(ShelfSave, ACopyKeepsPermissionBitsButNoSetIdOrStickyBit) {
  // The lower nine bits are kept as they are and the higher ones dropped, so 04755 becomes 0755.
  // The 0444 case needs a copy that is read-only in the end but could still be filled.
  const struct {
    mode_t source, copy;
  } cases[] = {{0755, 0755}, {0640, 0640}, {0444, 0444}, {04755, 0755}, {02750, 0750}, {01700, 0700}, {0600, 0600}};
  for (const auto& c : cases) {
    // The mode is written in octal into the name, for example "m4755", which gives each case a
    // source of its own.
    const QUrl url = dirs.source(QStringLiteral("m%1").arg(c.source, 0, 8));
    ASSERT_EQ(::chmod(QFile::encodeName(url.toLocalFile()).constData(), c.source), 0);
    const auto result = storage.save(url);
    ASSERT_TRUE(result.copy) << result.error->description.toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(ShelfFileStorage::pathBytes(*result.copy).constData(), &st), 0);
    // The mask 07777 takes in the set-ID and sticky bits, which 0777 would hide from the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << c.source;
  }
  struct stat folder{};
  ASSERT_EQ(::stat(QFile::encodeName(dirs.shelf).constData(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

TEST_F(ShelfSave, ASparseFileStaysSparseWithTheSameBytes) {
  const QString path = QDir(dirs.sources).filePath("disk.img");
  // 256 MiB, of which only ten bytes are written: "head" at the start and "middle" at 128 MiB.
  // ftruncate then adds the second half as a hole.
  constexpr off_t size = off_t{256} << 20;
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "middle", 6, size / 2), 6);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  struct stat source{};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &source), 0);
  // st_blocks counts units of 512 bytes. If the source itself takes up more than 4 MiB, the holes
  // were filled on creation and the copy would prove nothing.
  if (source.st_blocks * 512 > (off_t{4} << 20)) GTEST_SKIP() << "the temporary folder's file system keeps no holes";
  const auto result = storage.save(QUrl::fromLocalFile(path));
  ASSERT_TRUE(result.copy) << result.error->description.toStdString();
  const QByteArray copy = ShelfFileStorage::pathBytes(*result.copy);
  struct stat st{};
  ASSERT_EQ(::stat(copy.constData(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  EXPECT_LE(st.st_blocks * 512, off_t{4} << 20) << "the holes were written out";
  QFile f(QFile::decodeName(copy));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(4), "head");
  // Starts two bytes before "middle", so the read crosses from the hole into the data and would
  // show a shifted offset.
  ASSERT_TRUE(f.seek(size / 2 - 2));
  // The length is given because the literal begins with nulls, where a plain conversion would
  // stop.
  EXPECT_EQ(f.read(8), QByteArray("\0\0middle", 8));
  // The file ends in a hole, which a copy that stopped after the last data would lack.
  ASSERT_TRUE(f.seek(size - 3));
  EXPECT_EQ(f.read(3), QByteArray(3, '\0'));
}

TEST_F(ShelfSave, AShelfFolderThatIsALinkOrNotAFolderIsRefusedAndNothingIsWrittenThrough) {
  const QString elsewhere = dirs.home.filePath("Documents");
  QDir().mkpath(elsewhere);
  QFile mine(QDir(elsewhere).filePath("mine.txt"));
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.write("keep me");
  mine.close();
  const QUrl url = dirs.source("drop.txt");
  // Two things that can stand where the shelf folder belongs: a link to a folder with the user's
  // own file in it, and a plain file.
  const std::function<void()> replacements[] = {
      [&] {
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dirs.shelf).constData()), 0);
      },
      [&] { ASSERT_TRUE(QFile(dirs.shelf).open(QIODevice::WriteOnly)); },
  };
  for (const auto& replace : replacements) {
    ::unlink(QFile::encodeName(dirs.shelf).constData());
    replace();
    const auto result = storage.save(url);
    ASSERT_FALSE(result.copy);
    EXPECT_EQ(result.error->description, ShelfFileStorage::Failure::notOwnFolder.arg(dirs.shelf));
    // Hidden entries are listed as well, so a staging folder made through the link would be
    // noticed.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"mine.txt"}));
  }

  // The store lists nothing through the link, and removing all removes nothing.
  ::unlink(QFile::encodeName(dirs.shelf).constData());
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dirs.shelf).constData()), 0);
  ShelfStore store(dirs.shelf);
  EXPECT_TRUE(store.files().isEmpty());
  // This path leads through the link to a real file, so a store that followed it would delete the
  // user's document.
  store.remove(QUrl::fromLocalFile(QDir(dirs.shelf).filePath("mine.txt")));
  store.removeAll();
  EXPECT_TRUE(QFile::exists(QDir(elsewhere).filePath("mine.txt")));
}

// A child process that saves `url` and stops inside the save, right after
// the copy is made and before it is named: an import caught midway.
ChildAtWork importCaughtMidway(const ShelfFileStorage& storage, const QUrl& url) {
  return ChildAtWork([&](const ChildAtWork::StopHere& stopHere) {
    // The first question comes before the copy and the second after it, so stopping at 2 leaves a
    // finished copy that still sits in its staging folder.
    int asked = 0;
    storage.save(url, [&] {
      if (++asked == 2) stopHere();
      return false;
    });
  });
}

TEST_F(ShelfSave, AStartRemovesWhatAKilledImportLeftAndLeavesARunningOne) {
  const QUrl url = dirs.source("big.bin", QByteArray(1 << 20, 'b'));
  ChildAtWork killed = importCaughtMidway(storage, url);
  ChildAtWork running = importCaughtMidway(storage, url);
  ASSERT_TRUE(killed.stopped() && running.stopped());
  // A killed process cannot tidy up after itself, so both staging folders are still there for the
  // count below.
  killed.kill();
  const QStringList staging = dirs.shelfNames().filter(ShelfFileStorage::stagingPrefix);
  ASSERT_EQ(staging.size(), 2);

  // Building a store does the cleaning. It has to tell a dead import's folder from one still in
  // use, so exactly one of the two goes.
  ShelfStore store(dirs.shelf);
  EXPECT_EQ(dirs.shelfNames().filter(ShelfFileStorage::stagingPrefix).size(), 1);
  EXPECT_TRUE(store.files().isEmpty());

  running.kill();
  // With the second import dead as well, its folder is no longer in use and the next store removes
  // it.
  ShelfStore again(dirs.shelf);
  EXPECT_EQ(dirs.shelfNames(), QStringList());
}

// A small file system of its own for the shelf, when this process may mount one.
struct SmallShelfDisk {
  QString path;
  bool mounted = false;
  explicit SmallShelfDisk(const QString& at) : path(at) {
    QDir().mkpath(at);
    // Mounting may be refused for lack of privileges. That is only recorded, so the test can skip
    // itself and does not fail.
    mounted = ::mount("tovik-test", QFile::encodeName(at).constData(), "tmpfs", 0, "size=256k,mode=0700") == 0;
  }
  ~SmallShelfDisk() {
    // MNT_DETACH takes the mount out of the folder tree at once, even if it is busy. The disk is a
    // local of the test, so this happens before the fixture's folders are cleaned up.
    if (mounted) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
  }
};

TEST_F(ShelfSave, AFullShelfIsNamedAsTheProblemNotTheDroppedFile) {
  SmallShelfDisk disk(dirs.shelf);
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  // 1 MiB does not fit on a disk of 256 KiB, so the space runs out while the copy is being
  // written.
  const QUrl url = dirs.source("big.bin", QByteArray(1 << 20, 'b'));
  const auto result = storage.save(url);
  ASSERT_FALSE(result.copy);
  EXPECT_EQ(result.error->description,
            ShelfFileStorage::Failure::shelfRefused.arg(QString::fromLocal8Bit(std::strerror(ENOSPC)), dirs.shelf));
  // The reason must point to the shelf: a source path in it would send the user to the wrong
  // place.
  EXPECT_FALSE(result.error->description.contains(dirs.sources));
  EXPECT_EQ(dirs.shelfNames(), QStringList());  // no staging folder, no partial copy
  // The message line the failure notice shows names the file and the shelf.
  const FileDropHandler::Outcome outcome = FileDropHandler::saveAll({url}, storage);
  // saveAll is called directly and meets the same limit again. Its message puts the file's name in
  // front of the reason, which by itself names only the shelf.
  ASSERT_EQ(outcome.messages.size(), 1);
  EXPECT_TRUE(outcome.messages.front().startsWith("big.bin: The shelf could not take the copy: "));
}

}  // namespace
