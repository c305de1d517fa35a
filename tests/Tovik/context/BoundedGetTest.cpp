#include "BoundedGet.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "HostileHttpServer.h"
#include "LoopbackHttpServer.h"
#include "QtTestSupport.h"

namespace {

// The body, or none; the answer must come, never hang.
std::optional<QByteArray> got(const std::string& url, BoundedGet::Limits limits) {
  testApplication();
  QNetworkAccessManager session;
  bool answered = false;
  std::optional<QByteArray> result;
  BoundedGet::get(session, QUrl(QString::fromStdString(url)), limits,
                  [&](QNetworkReply&, std::optional<QByteArray> body) {
                    answered = true;
                    result = std::move(body);
                  });
  EXPECT_TRUE(waitUntil([&] { return answered; }, 60)) << url;
  return result;
}

}  // namespace

TEST(BoundedGet, ABodyUpToTheCapArrivesWholeAndOneByteMoreIsRefused) {
  LoopbackHttpServer server;
  const std::string body(200 * 1024, 'b');
  server.serve("/body", LoopbackHttpServer::Response::text(200, body));
  EXPECT_EQ(got(server.url("/body"), {10000, qint64(body.size())}), QByteArray::fromStdString(body));
  EXPECT_FALSE(got(server.url("/body"), {10000, qint64(body.size()) - 1}));
}

// A body that never ends is cut as it arrives: what the server got rid of is
// the cap plus what the sockets hold on the way, not the hundred megabytes a
// cut made only after the network layer had buffered them let in.
TEST(BoundedGet, AnEndlessBodyIsCutAsItArrivesAndItsConnectionClosed) {
  HostileHttpServer server(HostileHttpServer::Kind::stream);
  EXPECT_FALSE(got(server.url("/endless"), {20000, 1 << 20}));
  EXPECT_TRUE(waitUntil([&] { return server.open() == 0; }));
  EXPECT_LT(server.bytesSent(), uint64_t(24) << 20);
}

// A server that sends a byte now and then is never silent long enough for an
// idle limit; the deadline counts from the request.
TEST(BoundedGet, ADripThatNeverFinishesEndsAtTheDeadline) {
  HostileHttpServer server(HostileHttpServer::Kind::drip, std::chrono::milliseconds(200));
  EXPECT_FALSE(got(server.url("/drip"), {1500, 1 << 20}));
  EXPECT_TRUE(waitUntil([&] { return server.open() == 0; }));
}
