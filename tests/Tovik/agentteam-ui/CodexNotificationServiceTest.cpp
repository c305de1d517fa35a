// The desktop notifications of attention notices against a notification
// server on a private session bus: python3-dbusmock's notification daemon,
// which logs every call it receives. Posting, withdrawing, clicks, the
// permission labels and the leftovers of an earlier run.

#include "CodexNotificationService.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <set>

#include "CodexAttentionSettings.h"
#include "CodexNotificationLeftovers.h"
#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

namespace {

const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

// The reminder has the same id as the first notice and differs just in its last flag, so it counts
// as pending whenever the plain notice does.
CodexAttentionNotice workerNotice(bool reminder = false) {
  return {"worker|W1|A1", "R1", QString("W1"), "Needs your approval", "reviewer", "/home/me/projects/tovik",
          std::nullopt, reminder};
}

}  // namespace

class CodexNotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    ASSERT_TRUE(dir.isValid());
    // Skipping inside SetUp keeps the test body from running, so without a bus daemon the tests
    // are reported as skipped, not failed.
    if (!daemon.start()) GTEST_SKIP() << "no dbus-daemon";
    address = daemon.address();
    observer = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, busName("observer")));
    ASSERT_TRUE(observer->isConnected());
    // Sees the server's closing signals as any client would.
    watcher = std::make_unique<DesktopNotifications>(*observer);
    watcher->onClosed = [this](const QString&, uint32_t id) { closed.insert(id); };
  }

  void TearDown() override {
    // The service and the watcher work over the two named connections, so they go first; the
    // connections are dropped last, after the server has stopped.
    service.reset();
    watcher.reset();
    stopServer();
    for (const char* name : {"observer", "service"}) QDBusConnection::disconnectFromBus(busName(name));
  }

  // Qt keeps connections by name and hands back the existing one for a known name. The fixture's
  // address in the name keeps one test from picking up another's connection.
  QString busName(const char* name) const { return QString::fromLatin1(name) + QString::number(quintptr(this)); }

  // The notification daemon with actions, logging its calls.
  void startServer() {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child finds its bus through this variable; without it the mock would look for the user's
    // real session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    server.setProcessEnvironment(env);
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    // The mock announces support for body text and actions, and writes the calls it receives to
    // the file that logText() reads.
    server.setArguments({"-m", "dbusmock", "--template", "notification_daemon", "-p",
                         R"({"capabilities": "body actions"})", "-l", log()});
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000));
    // A started process is not yet a ready server: the wait ends when the service name has an
    // owner. It also ends when the process exits, so a mock that cannot run doesn't use up the
    // whole timeout.
    const bool owned = waitUntil(
        [&] {
          if (server.state() == QProcess::NotRunning) return true;
          return observer->interface()->isServiceRegistered(DesktopNotifications::service).value();
        },
        30);
    if (server.state() == QProcess::NotRunning) GTEST_SKIP() << "python3-dbusmock is not installed";
    ASSERT_TRUE(owned);
    // This is the unique bus name behind the well-known one. It differs between server runs, which
    // lets the leftovers file tell one server from its successor.
    serverName = observer->interface()->serviceOwner(DesktopNotifications::service).value();
  }
  void stopServer() {
    // Tests that never start the server come through here too, from TearDown.
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    server.waitForFinished(5000);
  }

  QString log() const { return dir.filePath(QStringLiteral("server.log")); }
  QString logText() const {
    QFile f(log());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The run/Tovik folders don't exist in the fresh temporary directory. The posting tests count on
  // the writer to create them; the malformed file test creates them itself.
  std::filesystem::path leftovers() const { return dir.filePath("run/Tovik/attention-notifications.json").toStdString(); }

  // Calling this again acts as a restart over the same settings and leftovers file. The new
  // service is built before the assignment destroys the old one. Without a server the pointer
  // stays null, which stands for a missing desktop session.
  void makeService(bool withServer = true) {
    CodexNotificationService::Services s;
    if (withServer)
      s.server = std::make_unique<DesktopNotifications>(QDBusConnection::connectToBus(address, busName("service")));
    s.settings = &settings;
    s.leftovers = leftovers();
    service = std::make_unique<CodexNotificationService>(std::move(s));
    service->onOpen = [this](const CodexAttentionNotice& n) { opened.push_back(n); };
  }

  // Posts a pending notice and waits for the answer.
  bool post(const CodexAttentionNotice& notice) {
    // Identifiers are handed out just for pending notices while presenting is allowed, so this
    // must come before the post. It also means that a refused post in these tests has another
    // cause, such as the toggle.
    service->synchronize({workerNotice()}, true);
    // The optional keeps "no answer yet" apart from "answered no", which a plain bool would mix
    // up.
    std::optional<bool> answer;
    service->post(notice, [&](bool posted) { answer = posted; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }

  // Zero stands for no entry or several; the notification specification never gives out zero as an
  // id, so it can't be mistaken for a real one.
  uint32_t standingID() const {
    const auto standing = CodexNotificationLeftovers::read(leftovers());
    return standing.size() == 1 ? standing[0].id : 0;
  }

  // A signal of the server's interface, sent by the server itself or by another client.
  void emitFromServer(const QString& name, const QVariantList& args) {
    // The mock's EmitSignal takes a signature and an array of variants, so each argument is
    // wrapped. "us" is an id with an action key, "uu" an id with a closing reason.
    QVariantList wrapped;
    for (const QVariant& a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopNotifications::service, serverPath,
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("EmitSignal"));
    call << DesktopNotifications::service << name << (name == "ActionInvoked" ? "us" : "uu") << wrapped;
    EXPECT_EQ(observer->call(call, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }
  // Path, interface and signal name match the server's; just the sender differs, since the bus
  // stamps each message with the unique name of the connection that sent it.
  void emitFromStranger(const QString& name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createSignal(serverPath, DesktopNotifications::service, name);
    signal.setArguments(args);
    observer->send(signal);
  }

  QTemporaryDir dir;
  PrivateSessionBus daemon;
  PeerProcess server;
  QString address;
  QString serverName;
  std::unique_ptr<QDBusConnection> observer;
  std::unique_ptr<DesktopNotifications> watcher;
  std::set<uint32_t> closed;
  // The order of these members matters: settings refers to defaults and service to settings, so
  // each is built after, and destroyed before, what it uses.
  MemoryUserDefaults defaults;
  CodexAttentionSettings settings{defaults};
  std::unique_ptr<CodexNotificationService> service;
  std::vector<CodexAttentionNotice> opened;
};

TEST_F(CodexNotificationServiceTest, PostsANoticeWithItsClickActionAndRemembersWhichServerGaveIt) {
  startServer();
  settings.systemNotifications.set(true);
  makeService();
  ASSERT_TRUE(post(workerNotice()));
  const QString calls = logText();
  // The title ends in the last folder of the project path, "/home/me/projects/tovik" giving
  // "tovik". The 0 is the id to replace, so the server creates a new notification.
  for (const char* part : {"Notify \"Tovik\" 0 \"\" \"Tovik Team · tovik\" \"Needs your approval\"",
                           "\"default\"", "\"desktop-entry\": \"io.github.tovik.Tovik\""})
    EXPECT_TRUE(calls.contains(QString::fromUtf8(part))) << part << "\n" << calls.toStdString();
  const auto standing = CodexNotificationLeftovers::read(leftovers());
  ASSERT_EQ(standing.size(), 1u);
  // The entry holds the server's unique name, so a later run can tell whether the server that gave
  // the id is still there.
  EXPECT_EQ(standing[0].server, serverName);

  // The reminder says that the request still waits.
  ASSERT_TRUE(post(workerNotice(true)));
  EXPECT_TRUE(logText().contains("\"A request is still waiting for your approval.\""));
}

TEST_F(CodexNotificationServiceTest, WithdrawsWhatNoLongerWaitsAndPostsNothingWhileOff) {
  startServer();
  settings.systemNotifications.set(true);
  makeService();
  ASSERT_TRUE(post(workerNotice()));
  // The id has to be read now: the withdrawal below removes its entry from the file.
  const uint32_t id = standingID();
  // Presenting stays allowed; the notice is withdrawn because it is missing from the pending list.
  service->synchronize({}, true);
  ASSERT_TRUE(waitUntil([&] { return closed.contains(id); }));
  EXPECT_TRUE(CodexNotificationLeftovers::read(leftovers()).empty());

  settings.systemNotifications.set(false);
  // The helper makes the notice pending and allows presenting, so the refusal comes from the
  // toggle alone.
  EXPECT_FALSE(post(workerNotice()));
  EXPECT_TRUE(service->registry().posted.empty());
}

TEST_F(CodexNotificationServiceTest, SwitchedOffWhileTheServerAnswersTheNotificationIsWithdrawnAtOnce) {
  startServer();
  settings.systemNotifications.set(true);
  makeService();
  service->synchronize({workerNotice()}, true);
  std::optional<bool> answer;
  // The post() helper would wait for the answer, so the service is called directly. The toggle
  // then changes while the call to the server is still under way.
  service->post(workerNotice(), [&](bool posted) { answer = posted; });
  settings.systemNotifications.set(false);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(service->registry().posted.empty());
  // The server did create the notification before the answer came, so one closing signal must
  // follow; a false answer alone would leave it on the screen.
  ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
}

TEST_F(CodexNotificationServiceTest, AClickFromTheServerOpensTheNoticeOnceAndOtherSignalsDoNothing) {
  startServer();
  settings.systemNotifications.set(true);
  makeService();
  ASSERT_TRUE(post(workerNotice()));
  const uint32_t id = standingID();

  // Three near misses, each wrong in one point: the sender, the action key, the id. A notice
  // opened by any of them would show in the list below.
  emitFromStranger("ActionInvoked", {id, QStringLiteral("default")});  // not the server
  emitFromServer("ActionInvoked", {id, QStringLiteral("other")});
  emitFromServer("ActionInvoked", {id + 50, QStringLiteral("default")});  // not ours
  drainEvents();
  // The condition never holds, so this runs events for the full time. That a signal had no effect
  // can be checked only after it has had time to arrive.
  waitUntil([] { return false; }, 0.3);
  EXPECT_TRUE(opened.empty());

  emitFromServer("ActionInvoked", {id, QStringLiteral("default")});
  ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened[0], workerNotice());
  ASSERT_TRUE(waitUntil([&] { return closed.contains(id); }));  // withdrawn after the click
  // The notification is withdrawn by now, so the same id and action must find no notice: the count
  // stays at one.
  emitFromServer("ActionInvoked", {id, QStringLiteral("default")});
  waitUntil([] { return false; }, 0.3);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(CodexNotificationServiceTest, ANotificationTheServerClosedIsForgottenAndItsClickIgnored) {
  startServer();
  settings.systemNotifications.set(true);
  makeService();
  ASSERT_TRUE(post(workerNotice()));
  const uint32_t id = standingID();
  emitFromServer("NotificationClosed", {id, 2u});  // dismissed by the user
  // Here the service didn't ask for the closing; it has to drop its entry on the server's signal,
  // from the registry and from the file.
  ASSERT_TRUE(waitUntil([&] { return service->registry().posted.empty(); }));
  EXPECT_TRUE(CodexNotificationLeftovers::read(leftovers()).empty());
  emitFromServer("ActionInvoked", {id, QStringLiteral("default")});
  waitUntil([] { return false; }, 0.3);
  EXPECT_TRUE(opened.empty());
}

TEST_F(CodexNotificationServiceTest, TheLabelSaysWhetherAServerAnswersAndTheRequestSetsTheToggle) {
  makeService();  // nobody owns the service on this bus
  settings.systemNotifications.set(true);
  service->requestAuthorization();
  // The toggle was switched on just above; the failed request turns it off again, and the store
  // follows.
  ASSERT_TRUE(waitUntil([&] { return !settings.systemNotifications(); }));
  EXPECT_EQ(service->authorizationLabel(), "No notification service is running");
  EXPECT_EQ(defaults.value("codexAttentionSystemNotifications").boolValue(), false);

  startServer();
  // The same service object is asked again, so the earlier failure must not stick: the label
  // changes and the toggle comes back on.
  service->requestAuthorization();
  ASSERT_TRUE(waitUntil([&] { return service->authorizationLabel() == "Allowed"; }));
  EXPECT_TRUE(settings.systemNotifications());

  // Without a desktop session nothing can be asked and nothing changes.
  makeService(false);
  EXPECT_EQ(service->authorizationLabel(), "Not enabled");
  service->requestAuthorization();
  // This is checked without waiting, since with no server to ask the answer is there when the call
  // returns. The toggle keeps the true it had from the request before.
  EXPECT_EQ(service->authorizationLabel(), "Not available without a desktop session");
  EXPECT_TRUE(settings.systemNotifications());
  settings.systemNotifications.set(true);
  // The toggle is on and the notice pending, so the missing server alone causes the refusal.
  EXPECT_FALSE(post(workerNotice()));
}

TEST_F(CodexNotificationServiceTest, LeftoversAreClosedOnlyWhileTheirServerStillRuns) {
  startServer();
  // Two notifications of an earlier run; the second under a server since gone.
  std::vector<uint32_t> ids;
  // The observer posts these itself, so the service under test can know of them just from the
  // leftovers file.
  for (int i = 0; i < 2; ++i) {
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopNotifications::service, serverPath,
                                                       DesktopNotifications::service, QStringLiteral("Notify"));
    // The arguments follow the specification's order: application, id to replace, icon, summary,
    // body, actions, hints, timeout. The id must be unsigned to match the call's signature, and -1
    // leaves the timeout to the server.
    call << QString("Tovik") << 0u << QString() << QString("s") << QString("b") << QStringList() << QVariantMap()
         << -1;
    const QDBusMessage reply = observer->call(call, QDBus::Block, 10000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    ids.push_back(reply.arguments().constFirst().toUInt());
  }
  // Both ids are live on the running server, but the second is recorded under another unique name.
  // Ids are meaningful just within one server, so closing it could hit a stranger's notification.
  ASSERT_TRUE(CodexNotificationLeftovers::write(leftovers(), {{ids[0], serverName}, {ids[1], ":1.999"}}));
  // Building the service is enough to clear up the leftovers; nothing is posted or synchronized.
  makeService();
  ASSERT_TRUE(waitUntil([&] { return closed.contains(ids[0]); }));
  waitUntil([] { return false; }, 0.3);
  EXPECT_FALSE(closed.contains(ids[1]));
  // Both entries are gone, also the one that was left unclosed, so it isn't tried again at the
  // next start.
  EXPECT_TRUE(CodexNotificationLeftovers::read(leftovers()).empty());
}

TEST_F(CodexNotificationServiceTest, AMalformedLeftoversFileIsIgnoredAndReplaced) {
  startServer();
  std::filesystem::create_directories(leftovers().parent_path());
  // Three ways to be malformed: JSON cut off in the middle, valid JSON of the wrong shape, and the
  // right shape with unusable entries, a negative id and a fractional one without a server.
  for (const char* text : {"{\"notifications\": [{\"id\": 1, \"server\"", "[1,2,3]",
                           "{\"notifications\": [{\"id\": -4, \"server\": \":1.2\"}, {\"id\": 2.5}]}"}) {
    std::ofstream(leftovers()) << text;
    EXPECT_TRUE(CodexNotificationLeftovers::read(leftovers()).empty()) << text;
    makeService();
    // No events run between building the service and this read, so the file must have been
    // replaced within the constructor.
    std::ifstream in(leftovers());
    const std::string replaced((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(replaced, "{\"notifications\":[]}") << text;
  }
  waitUntil([] { return false; }, 0.3);
  EXPECT_TRUE(closed.empty());
}

TEST(CodexNotificationTitle, NamesTheProjectFolderCutAtSixtyCharactersAsTheUserSeesThem) {
  // The function fills in the project alone, so the title can depend on nothing else in the
  // notice.
  auto titleOf = [](const QString& project) {
    CodexAttentionNotice n;
    n.project = project;
    return CodexNotificationService::title(n);
  };
  const QString eighty = QString(80, QLatin1Char('a'));
  // Eighty letters are cut to sixty, with no ellipsis added; the words before the folder name
  // don't count towards the limit.
  EXPECT_EQ(titleOf("/p/" + eighty), "Tovik Team · " + QString(60, QLatin1Char('a')));
  // The slash at the end must not make the folder name empty.
  EXPECT_EQ(titleOf("/home/me/tovik/"), "Tovik Team · tovik");
  // A family emoji is one character of seven code points; a flag, two.
  const QString family = QString::fromUtf8("👩‍👩‍👧‍👦");
  const QString flag = QString::fromUtf8("🇩🇪");
  QString emoji;
  // 35 pairs are 70 visible characters, and the limit of 60 keeps 30 pairs. Counting code points,
  // nine to a pair, would stop inside the seventh pair and tear a family apart.
  for (int i = 0; i < 35; ++i) emoji += family + flag;
  QString expected;
  for (int i = 0; i < 30; ++i) expected += family + flag;
  EXPECT_EQ(titleOf("/p/" + emoji), "Tovik Team · " + expected);
}
