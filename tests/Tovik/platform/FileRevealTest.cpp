// Showing a file in the file manager: python3-dbusmock serves FileManager1 on
// a private bus and records ShowItems; without it, the folder handler that
// xdg-open finds in a temporary home gets the containing folder.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>

#include "DBusMockService.h"
#include "DesktopHandlerHome.h"
#include "FileReveal.h"
#include "QtTestSupport.h"

namespace {
// These constants are built from the values FileReveal itself exposes, so the mock is served under
// the same name and path that the code under test calls.
const QString service = QString::fromLatin1(FileReveal::service);
const QString path = QString::fromLatin1(FileReveal::path);
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
}  // namespace

class FileRevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (auto why = mock.startBus(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(home.isValid());
    // The spaces and quotes need escaping in a file URI, so a path passed on raw, or escaped
    // twice, would fail the comparisons in the first test.
    file = home.path(QStringLiteral("shelf/notes & \"plans\" 2.txt"));
    QDir().mkpath(home.path(QStringLiteral("shelf")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  // The URIs of every ShowItems call the mock received.
  QStringList shownItems() {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, mockInterface, QStringLiteral("GetMethodCalls"));
    get << QStringLiteral("ShowItems");
    const QDBusMessage reply = mock.bus().call(get, QDBus::Block, 10000);
    QStringList uris;
    // A failed call gives the same empty list as no calls yet, so a waiting test simply polls
    // again.
    if (reply.type() != QDBusMessage::ReplyMessage) return uris;
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
      // The structure has to be read field by field in its order, so the time stamp is taken out
      // although nothing uses it.
      quint64 stamp = 0;
      QVariantList args;
      calls.beginStructure();
      calls >> stamp >> args;
      calls.endStructure();
      // ShowItems takes the URI list first and a startup id second; only the list is kept.
      uris << args.value(0).toStringList();
    }
    calls.endArray();
    return uris;
  }

  DBusMockService mock;
  DesktopHandlerHome home;
  QString file;
  const QString folderHandler = QStringLiteral("record-folder");
};

TEST_F(FileRevealTest, TheFileManagerIsAskedToShowTheFile) {
  if (auto why = mock.serve(service, path, QString::fromLatin1(FileReveal::interface)); !why.empty())
    GTEST_SKIP() << why;
  // AddMethod takes the interface, name, input signature, output signature and body. "ass" is an
  // array of strings followed by one string, and the two empty strings mean no result and no code
  // to run.
  QDBusMessage add = QDBusMessage::createMethodCall(service, path, mockInterface, QStringLiteral("AddMethod"));
  add << QString::fromLatin1(FileReveal::interface) << QStringLiteral("ShowItems") << QStringLiteral("ass")
      << QString() << QString();
  ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);

  // The folder handler is registered here too, so that a wrong fallback would leave a record for
  // the last check to find.
  ASSERT_TRUE(home.addHandler(folderHandler, QStringLiteral("inode/directory")));
  FileReveal::show(QUrl::fromLocalFile(file), {mock.bus(), home.environment()});
  ASSERT_TRUE(waitUntil([&] { return !shownItems().isEmpty(); }, 30));
  EXPECT_EQ(shownItems(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded())});
  EXPECT_EQ(QUrl(shownItems().value(0)).toLocalFile(), file);
  // Events still waiting are run first, so a fallback already queued gets its chance to show up.
  drainEvents();
  EXPECT_FALSE(home.recorded(folderHandler).has_value());
}

TEST_F(FileRevealTest, WithoutAFileManagerTheFolderHandlerGetsTheFolder) {
  ASSERT_TRUE(home.addHandler(folderHandler, QStringLiteral("inode/directory")));
  // The bus is running but the mock was not served on it, so the request has to end at the folder
  // handler.
  FileReveal::show(QUrl::fromLocalFile(file), {mock.bus(), home.environment()});
  ASSERT_TRUE(waitUntil([&] { return home.recorded(folderHandler).has_value(); }, 60));
  EXPECT_EQ(home.recorded(folderHandler), QStringList{home.path(QStringLiteral("shelf"))});
}
