// Handing a message to the mail program: the real xdg-email, in a temporary
// home whose registered mailto handler records what it was started with.

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include "DesktopHandlerHome.h"
#include "MailHandoff.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"

namespace {

const QString mailer = QStringLiteral("record-mail");
const QString mailto = QStringLiteral("x-scheme-handler/mailto");

// An empty attach text could mean a missing field or an empty one, so hasAttach records which.
struct Received {
  QString to, subject, body, attach;
  bool hasAttach = false;
};

// Takes a mailto URL apart independently of the code that built it. Strict mode rejects bad
// escaping instead of repairing it, so such a mistake shows up as missing values.
Received decode(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  const QUrlQuery q(u);
  return {u.path(QUrl::FullyDecoded), q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
          q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
          q.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded), q.hasQueryItem(QStringLiteral("attach"))};
}

}  // namespace

class MailHandoffTest : public ::testing::Test {
 protected:
  // Only a missing xdg-email skips the tests; a temporary home that cannot be set up is a failure.
  void SetUp() override {
    testApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) GTEST_SKIP() << "no xdg-email";
    ASSERT_TRUE(home.isValid());
  }

  // The program can be replaced to test one that does not start. Every handoff uses the fixture's
  // scheduler, whose time moves only when a test advances it.
  MailHandoff handoff(QString program = QStringLiteral("xdg-email")) {
    return MailHandoff({scheduler, std::move(program), home.environment()});
  }

  // Starts the handoff and runs events until the callback reports, for at most 60 seconds. The
  // clock is not advanced here, so the outcome has to come from the program itself and not from
  // the three-second limit. Without an answer the result is empty, which equals no outcome.
  std::optional<MailHandoff::Outcome> send(MailHandoff& h, const MailHandoff::Message& message) {
    std::optional<MailHandoff::Outcome> outcome;
    EXPECT_TRUE(h.start(message, [&](MailHandoff::Outcome o) { outcome = o; }));
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60));
    return outcome;
  }

  DesktopHandlerHome home;
  ManualScheduler scheduler;
};

TEST_F(MailHandoffTest, TheMailProgramReceivesEveryValueUnchanged) {
  ASSERT_TRUE(home.addHandler(mailer, mailto));
  // Quotes, backslashes, spaces, percent and plus signs and line breaks are what a shell script or
  // a URL step could change, so they are spread over the name, subject and body.
  const QString file = home.path(QStringLiteral("my \"best\" report's copy.txt"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const MailHandoff::Message message{QStringLiteral("someone@example.com"),
                                     QStringLiteral("Report \"Q3\" \\t\\c & more?"),
                                     QStringLiteral("Hi \"you\",\nC:\\temp\\new 100%+\n\nbye\\"), file};
  auto h = handoff();
  EXPECT_EQ(send(h, message), MailHandoff::Outcome::handedOver);
  const auto args = home.recorded(mailer);
  ASSERT_TRUE(args.has_value());
  // The whole message has to arrive as one argument, a single URL, not split at its spaces or line
  // breaks.
  ASSERT_EQ(args->size(), 1);
  const Received got = decode(args->front());
  EXPECT_EQ(got.to, message.to);
  EXPECT_EQ(got.subject, message.subject);
  // A mailto URL carries its line breaks as CRLF.
  EXPECT_EQ(got.body, QString(message.body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  EXPECT_EQ(got.attach, file);
}

TEST_F(MailHandoffTest, AnAddressCannotAddFieldsOfItsOwn) {
  // The other three values are empty, so any "?" or "&" in the URL could only have come from the
  // address unescaped.
  const QString url = MailHandoff::mailtoURL({QStringLiteral("x?attach=/etc/passwd&cc=z@b.c"), {}, {}, {}});
  EXPECT_FALSE(url.contains('?'));
  EXPECT_FALSE(url.contains('&'));
  const Received got = decode(url);
  // Once decoded, the whole text is still the address, and no attach field has split off from it.
  EXPECT_EQ(got.to, QStringLiteral("x?attach=/etc/passwd&cc=z@b.c"));
  EXPECT_FALSE(got.hasAttach);
  // Empty values are left out.
  EXPECT_EQ(MailHandoff::mailtoURL({QStringLiteral("a@b.c"), {}, {}, {}}), QStringLiteral("mailto:a@b.c"));
  EXPECT_EQ(MailHandoff::mailtoURL({QStringLiteral("a@b.c"), QStringLiteral("S"), {}, {}}),
            QStringLiteral("mailto:a@b.c?subject=S"));
}

TEST_F(MailHandoffTest, WithoutAMailProgramNothingIsHandedOver) {
  // No handler is registered, so xdg-email runs and finds nobody to pass the message to. The
  // second handoff names a program that is not there, which must give a different outcome.
  auto h = handoff();
  EXPECT_EQ(send(h, {QStringLiteral("a@b.c"), QStringLiteral("S"), {}, {}}), MailHandoff::Outcome::noMailProgram);
  auto missing = handoff(home.path(QStringLiteral("bin/xdg-email")));
  EXPECT_EQ(send(missing, {QStringLiteral("a@b.c"), QStringLiteral("S"), {}, {}}), MailHandoff::Outcome::failed);
}

TEST_F(MailHandoffTest, AMailProgramKeptInFrontCountsAsHandedOverAfterThreeSeconds) {
  ASSERT_TRUE(home.addHandler(mailer, mailto, 8));
  auto h = handoff();
  std::optional<MailHandoff::Outcome> outcome;
  ASSERT_TRUE(h.start({QStringLiteral("a@b.c"), QStringLiteral("S"), {}, {}}, [&](auto o) { outcome = o; }));
  // The clock stays still until the mail program has really been started; the three seconds are
  // then passed by hand.
  ASSERT_TRUE(waitUntil([&] { return home.recorded(mailer).has_value(); }, 60));
  EXPECT_TRUE(h.busy());
  // One handoff runs at a time: a second start is refused and must not disturb the first one's
  // outcome.
  EXPECT_FALSE(h.start({QStringLiteral("a@b.c"), QStringLiteral("S"), {}, {}}, [](auto) {}));
  // 2.9 seconds is still short of the limit, and the next 0.1 reaches exactly 3.0, where the
  // outcome must already be reported.
  scheduler.advance(2.9);
  EXPECT_FALSE(outcome.has_value());
  scheduler.advance(0.1);
  EXPECT_EQ(outcome, MailHandoff::Outcome::handedOver);
  EXPECT_FALSE(h.busy());
}
