/*
 * Feeds WavCheck byte arrays made from one built-in sound and expects a yes only for the intact
 * file and for one with an extra chunk after the data. Each damaged case differs from the good
 * bytes in one respect, so a failure points to one check. The file-path entry is then tried on a
 * present and an absent file.
 */
#include "WavCheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <string>

#include "QtTestSupport.h"
#include "SoundEngine.h"

namespace {

QByteArray builtIn(const char* name) {
  QFile file(QString(SoundEngine::builtInFolder) + "/" + name + ".wav");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the low bytes first: 0x55 with size 2 becomes 55 00. The array must already reach at +
// size.
void putLe(QByteArray& b, qsizetype at, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = char(v >> (8 * i) & 0xFF);
}

}  // namespace

TEST(WavCheck, AcceptsWholePcmFilesAndRefusesDamagedOnes) {
  testApplication();
  const QByteArray good = builtIn("new-blip");
  // An unreadable file comes back empty and stops the test here; the patches below write up to
  // byte 43.
  ASSERT_GT(good.size(), 44);
  struct Case {
    std::string name;
    QByteArray bytes;
    bool complete;
  };
  auto changed = [&](auto change) {
    QByteArray b = good;
    change(b);
    return b;
  };
  const Case cases[] = {
      {"whole", good, true},
      {"empty", {}, false},
      {"cut inside the header", good.left(20), false},
      {"cut inside the data", good.left(good.size() - 10), false},
      {"not RIFF", changed([](QByteArray& b) { b[0] = 'X'; }), false},
      {"compressed format", changed([](QByteArray& b) { putLe(b, 20, 0x55, 2); }), false},
      {"no channels", changed([](QByteArray& b) { putLe(b, 22, 0, 2); }), false},
      {"absurd rate", changed([](QByteArray& b) { putLe(b, 24, 5, 4); }), false},
      {"empty data", changed([](QByteArray& b) { putLe(b, 40, 0, 4); }), false},
      {"data chunk larger than the file", changed([](QByteArray& b) { putLe(b, 40, 0xFFFFFFF0u, 4); }), false},
      {"format chunk larger than the file", changed([](QByteArray& b) { putLe(b, 16, 0xFFFFFFFFu, 4); }), false},
      {"trailing chunk after the data", good + QByteArray("LIST\4\0\0\0abcd", 12), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WavCheck::isComplete(c.bytes), c.complete);
  }
  EXPECT_TRUE(WavCheck::isCompleteFile(QString(SoundEngine::builtInFolder) + "/new-pop.wav"));
  EXPECT_FALSE(WavCheck::isCompleteFile("/nonexistent/new-pop.wav"));
}
