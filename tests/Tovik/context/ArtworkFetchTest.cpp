/*
 * Checks that fetching artwork gives exactly one answer, an image or none, whatever the address
 * leads to. Addresses point at loopback servers or at files in a temporary directory, and most
 * tests go through one helper that runs the event loop until the callback has come. The limits
 * passed along set a deadline, a cap on the bytes read and a bound on decoding; each refusal test
 * tightens the one it is about. The test with many addresses calls the fetch directly, because
 * there a new request ends the one before it.
 */
#include "ArtworkFetch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <tuple>

#include "HostileHttpServer.h"
#include "LoopbackHttpServer.h"
#include "QtTestSupport.h"

namespace {
// Encodes a plain square in memory. One colour compresses to very little, so these pictures stay
// far below the byte caps unless a test adds padding.
std::string png(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Waits for the one answer; the answer must come, never hang.
std::optional<QImage> fetched(const QUrl& url, const ArtworkLimits& limits = {}) {
  testApplication();
  bool answered = false;
  std::optional<QImage> result;
  fetchArtwork(
      url,
      [&](std::optional<QImage> image) {
        answered = true;
        result = std::move(image);
      },
      limits);
  // gtest's ASSERT macros need a void function, so a missing answer is recorded with EXPECT and
  // the helper returns no image.
  EXPECT_TRUE(waitUntil([&] { return answered; }, 30)) << url.toString().toStdString();
  return result;
}

}  // namespace

TEST(ArtworkFetch, LoadsOverHttpAndFromARegularFile) {
  LoopbackHttpServer server;
  server.serve("/cover.png", LoopbackHttpServer::Response::text(200, png(16)));
  const auto web = fetched(QUrl(QString::fromStdString(server.url("/cover.png"))));
  ASSERT_TRUE(web);
  EXPECT_EQ(web->size(), QSize(16, 16));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cover.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(png(8)));
  // Closing flushes what QFile still buffers; otherwise the fetch could read a file cut short.
  file.close();
  const auto local = fetched(QUrl::fromLocalFile(path));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->size(), QSize(8, 8));
}

TEST(ArtworkFetch, RefusesWhatIsNotAnImageFileOrWebAddress) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe"));
  // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here,
  // so a fetch that just opened it would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString big = dir.filePath(QStringLiteral("big.png"));
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(png(8)));
  // The picture in front is whole and valid. With 64 KiB of padding against a cap of 32 KiB, its
  // size alone is the reason to refuse it.
  file.write(QByteArray(64 * 1024, 'x'));
  file.close();
  const ArtworkLimits small{10000, 32 * 1024, 128};
  const QUrl cases[] = {
      QUrl::fromLocalFile(fifo),
      QUrl(QStringLiteral("file:///dev/zero")),
      QUrl::fromLocalFile(dir.path()),
      QUrl::fromLocalFile(big),
      QUrl(QStringLiteral("smb://server/share/cover.png")),
      QUrl(QStringLiteral("data:image/png;base64,AAAA")),
      QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))),
  };
  for (const QUrl& url : cases) EXPECT_FALSE(fetched(url, small)) << url.toString().toStdString();
}

TEST(ArtworkFetch, OversizeAndStalledRepliesGiveNoArtwork) {
  LoopbackHttpServer server;
  server.serve("/huge.png", LoopbackHttpServer::Response::text(200, png(8) + std::string(256 * 1024, 'x')));
  server.serve("/garbage.png", LoopbackHttpServer::Response::text(200, "not an image"));
  LoopbackListener silent;  // takes the request and never answers
  // The short deadline is for the silent listener; the huge reply fails on the 64 KiB cap and the
  // garbage on decoding.
  const ArtworkLimits limits{1500, 64 * 1024, 128};
  EXPECT_FALSE(fetched(QUrl(QString::fromStdString(server.url("/huge.png"))), limits));
  EXPECT_FALSE(fetched(QUrl(QString::fromStdString(server.url("/garbage.png"))), limits));
  EXPECT_FALSE(fetched(QUrl(QStringLiteral("http://127.0.0.1:%1/cover.png").arg(silent.port())), limits));
}

// Players that change the address faster than downloads finish hold one
// connection, not one per address: each new address aborts the download
// before it, whose answer is none at once, not at its deadline.
TEST(ArtworkFetch, ANewAddressAbortsTheDownloadBeforeIt) {
  testApplication();
  auto server = std::make_unique<HostileHttpServer>(HostileHttpServer::Kind::silent);
  // Eighty times the deadline of the stalled reply above, so the answers below come from the
  // aborts and not from time running out.
  const ArtworkLimits patient{120000, 8 * 1024 * 1024, 128};
  int answers = 0;
  constexpr int storm = 30;
  for (int i = 0; i < storm; ++i) {
    fetchArtwork(
        QUrl(QString::fromStdString(server->url("/cover-" + std::to_string(i) + ".png"))),
        [&](std::optional<QImage> image) {
          EXPECT_FALSE(image);
          ++answers;
        },
        patient);
  }
  EXPECT_TRUE(waitUntil([&] { return answers == storm - 1; }));
  // At least one connection must have been accepted first, or the bound on open ones would hold
  // before anything had arrived.
  EXPECT_TRUE(waitUntil([&] { return server->accepted() >= 1 && server->open() <= 1; }));
  server.reset();  // the last one ends with its server
  EXPECT_TRUE(waitUntil([&] { return answers == storm; }));
}

// An image whose header claims more pixels than the limit allows is refused
// before memory is taken for it; one within the limit comes back no larger
// than the longest side kept, in its own proportions.
TEST(ArtworkFetch, DecodingHasAnAllocationLimitAndLargePicturesAreMadeSmall) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("wide.png"));
  QImage(4000, 4000, QImage::Format_ARGB32).save(path, "PNG");
  // 4000 x 4000 pixels at 4 bytes make 64,000,000 bytes, too much for the 16 given here. The same
  // dimensions load under the default limits in the first case below.
  EXPECT_FALSE(fetched(QUrl::fromLocalFile(path), ArtworkLimits{10000, 8 * 1024 * 1024, 16}));

  // The longest side comes down to 1024 and the other follows, with fractions dropped: 300 x 1024
  // / 2000 = 153.6 gives 153. A picture already small enough is not enlarged.
  const std::tuple<QSize, const char*, QSize> cases[] = {
      {{4000, 4000}, "PNG", {1024, 1024}},
      {{3000, 1500}, "JPG", {1024, 512}},
      {{300, 2000}, "PNG", {153, 1024}},
      {{640, 480}, "JPG", {640, 480}},
  };
  for (const auto& [size, format, kept] : cases) {
    const QString file = dir.filePath(QStringLiteral("cover-%1x%2.%3").arg(size.width()).arg(size.height()).arg(format));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(file, format));
    const auto image = fetched(QUrl::fromLocalFile(file));
    ASSERT_TRUE(image) << file.toStdString();
    EXPECT_EQ(image->size(), kept) << file.toStdString();
  }
}
