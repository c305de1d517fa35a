/*
 * Drives the sound engine with fake clips, so that loading, choosing a clip, volume and the loss
 * of the output can be checked without hearing anything. makeEngine hands the engine a factory;
 * every fake it makes goes to the engine as owner, while a plain pointer stays in a list and its
 * rewinds and starts go to a log shared by all of them. Tests act through play and the setters, or
 * report a load through the callback a fake has kept, then compare the log and the clip counts.
 * The last two tests need no fakes: they check the shared engine and the sound files themselves.
 */
#include "SoundEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <limits>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "SilentSoundClip.h"
#include "StandardErrorLine.h"

namespace {

// A clip that keeps its state and tells every request, so that a test sees
// which clip was chosen and what was done to it.
struct FakeClip : SoundClip {
  int id = 0;
  QString file;
  bool playing = false;
  int positionMs = 0;  // how far into the sound
  // Starts outside the range 0 to 1, so a clip whose volume was never set can't pass for one that
  // was.
  float volume = -1;
  // Kept until a test calls it with true or false; a clip whose callback is never called stands
  // for a load still under way.
  LoadEnded loadEnded;
  std::vector<std::string>* log = nullptr;

  bool isPlaying() const override { return playing; }
  void rewind() override {
    playing = false;
    positionMs = 0;
    log->push_back(std::to_string(id) + " rewind");
  }
  void setVolume(float v) override { volume = v; }
  // Leaves positionMs alone, so a start without a rewind before it shows in the log, as "start at
  // 40" instead of "start at 0".
  void start() override {
    playing = true;
    log->push_back(std::to_string(id) + " start at " + std::to_string(positionMs));
  }
};

// A folder of sound files (empty: the fakes never read them) and the clips
// made of them.
class SoundEngineTest : public ::testing::Test {
 protected:
  SoundEngineTest() {
    testApplication();
    for (const char* name : SoundEngine::soundNames) addFile(name);
  }

  // A function of its own because ASSERT_TRUE returns from where it stands, which a constructor
  // doesn't allow. A failure here ends this call only, not the constructor's loop.
  void addFile(const QString& name) {
    QFile file(dir.filePath(name + ".wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  std::unique_ptr<SoundEngine> makeEngine(bool outputAvailable = true) {
    return std::make_unique<SoundEngine>(dir.path(), [this](const QUrl& source, SoundClip::LoadEnded loadEnded) {
      auto clip = std::make_unique<FakeClip>();
      // The id is the place in `clips`, so it has to be read before push_back. With three clips a
      // name, ids 0 to 2 belong to the first sound name, 3 to 5 to the second.
      clip->id = int(clips.size());
      clip->file = source.fileName();
      clip->loadEnded = std::move(loadEnded);
      clip->log = &log;
      clips.push_back(clip.get());
      return clip;
    }, outputAvailable);
  }

  std::vector<FakeClip*> clipsOf(const QString& file) const {
    std::vector<FakeClip*> out;
    for (FakeClip* c : clips)
      if (c->file == file) out.push_back(c);
    return out;
  }

  QTemporaryDir dir;
  // The pointers dangle as soon as the engine lets go of its clips, so clipsOf must not be called
  // after that unless the list was cleared.
  std::vector<FakeClip*> clips;  // owned by the engine
  std::vector<std::string> log;
};

}  // namespace

TEST_F(SoundEngineTest, LoadsThreeClipsOfEveryEffectInTableOrderAtTheEngineVolume) {
  auto engine = makeEngine();
  ASSERT_EQ(clips.size(), SoundEngine::soundNames.size() * 3);
  for (size_t i = 0; i < clips.size(); ++i) {
    // Division by 3 turns the clip's place into that of its name: clips 3, 4 and 5 all give name
    // 1.
    EXPECT_EQ(clips[i]->file, QString(SoundEngine::soundNames[i / 3]) + ".wav");
    EXPECT_EQ(clips[i]->volume, 0.12f);
  }
}

TEST_F(SoundEngineTest, QuickPlaysTakeIdleClipsThenRestartTheFirstFromTheBeginning) {
  auto engine = makeEngine();
  const auto blips = clipsOf("new-blip.wav");
  QStringList played;
  QObject::connect(engine.get(), &SoundEngine::played, [&](const QString& n) { played << n; });
  // The ids that follow begin at 9 because this name is the fourth in the table, 3 x 3. No fake
  // stops by itself, so each call finds one idle clip fewer.
  for (int i = 0; i < 3; ++i) engine->play("new-blip");
  EXPECT_EQ(log, (std::vector<std::string>{"9 rewind", "9 start at 0", "10 rewind", "10 start at 0", "11 rewind",
                                           "11 start at 0"}));
  for (FakeClip* c : blips) c->positionMs = 40;  // all three well into the sound
  log.clear();
  // No clip is idle now, so the first is taken again although it is playing; its rewind brings it
  // from 40 back to 0 before the start.
  engine->play("new-blip");
  EXPECT_EQ(log, (std::vector<std::string>{"9 rewind", "9 start at 0"}));

  // Once the second has finished, it is the first idle one.
  blips[1]->playing = false;
  log.clear();
  engine->play("new-blip");
  EXPECT_EQ(log, (std::vector<std::string>{"10 rewind", "10 start at 0"}));
  // Three plays, the forced restart and the play after it: cutting off a running clip is announced
  // like any other.
  EXPECT_EQ(played.size(), 5);
}

TEST_F(SoundEngineTest, EitherSwitchOffOrAnUnknownNameTouchesNoClip) {
  struct Case {
    const char* name;
    bool enabled, soundEnabled;
    QString sound;
  };
  for (const Case& c : {Case{"engine off", false, true, "new-pop"}, Case{"user off", true, false, "new-pop"},
                        Case{"unknown", true, true, "new-bark"}, Case{"empty", true, true, ""}}) {
    SCOPED_TRACE(c.name);
    // The clips of the round before died with their engine at the end of the loop body, so their
    // pointers have to go before new ones are added.
    clips.clear();
    log.clear();
    auto engine = makeEngine();
    engine->setEnabled(c.enabled);
    engine->setSoundEnabled(c.soundEnabled);
    int played = 0;
    QObject::connect(engine.get(), &SoundEngine::played, [&] { ++played; });
    engine->play(c.sound);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(played, 0);
  }
}

TEST_F(SoundEngineTest, VolumeReachesEveryClipAtOnceAndStaysWithinRange) {
  auto engine = makeEngine();
  // Leaves one clip playing, so the volume has to reach running and idle clips alike.
  engine->play("new-yawn");
  struct Case {
    float written, held;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each row starts from what the row before left.
  for (const Case c : {Case{0.5f, 0.5f}, Case{50, 1}, Case{-3, 0}, Case{0.3f, 0.3f}, Case{nan, 0.3f},
                       Case{inf, 0.3f}, Case{-inf, 0.3f}}) {
    SCOPED_TRACE(c.written);
    // Finite values are brought to the nearest end of 0 to 1, so 50 is held as 1 and -3 as 0.
    // Values that aren't finite are ignored instead: infinity keeps the 0.3 of the row before and
    // doesn't become 1.
    engine->setVolume(c.written);
    EXPECT_EQ(engine->volume(), c.held);
    for (FakeClip* clip : clips) EXPECT_EQ(clip->volume, c.held);
  }
}

TEST_F(SoundEngineTest, AClipTakesTheCurrentVolumeWhenStarted) {
  auto engine = makeEngine();
  FakeClip* first = clipsOf("new-open.wav")[0];
  engine->setVolume(0.7f);
  first->volume = 0.01f;  // as if the player had drifted
  // The fake was changed behind the engine's back after setVolume, so only play itself can bring
  // back 0.7.
  engine->play("new-open");
  EXPECT_EQ(first->volume, 0.7f);
}

TEST_F(SoundEngineTest, FailedLoadsLeaveOnlyTheirOwnEffect) {
  // Has to come before makeEngine, since the clips are made while the engine is constructed.
  QFile::remove(dir.filePath("new-pop.wav"));
  auto engine = makeEngine();
  EXPECT_TRUE(clipsOf("new-pop.wav").empty());  // no file, no clip
  EXPECT_EQ(engine->clipCount("new-pop"), 0);

  // One of three fails: two remain. All three fail: the name is gone.
  const auto gulps = clipsOf("new-gulp.wav");
  const auto slaps = clipsOf("new-slap.wav");
  gulps[1]->loadEnded(false);
  for (FakeClip* c : slaps) c->loadEnded(false);
  clipsOf("new-love.wav")[0]->loadEnded(true);
  // Lets removals that wait for the event loop happen before the counts are read. From here on
  // only gulps[0] and gulps[2] are used, as the engine has dropped the failed clips.
  drainEvents();
  EXPECT_EQ(engine->clipCount("new-gulp"), 2);
  EXPECT_EQ(engine->clipCount("new-slap"), 0);
  // Only one of these three has reported success; the two still loading count as well.
  EXPECT_EQ(engine->clipCount("new-love"), 3);

  log.clear();
  engine->play("new-slap");
  engine->play("new-pop");
  EXPECT_TRUE(log.empty());
  // The first call takes clip 0 of the three and leaves it playing, so the second has to pass over
  // the gap left by clip 1 and take clip 2.
  engine->play("new-gulp");
  engine->play("new-gulp");
  EXPECT_EQ(log, (std::vector<std::string>{std::to_string(gulps[0]->id) + " rewind",
                                           std::to_string(gulps[0]->id) + " start at 0",
                                           std::to_string(gulps[2]->id) + " rewind",
                                           std::to_string(gulps[2]->id) + " start at 0"}));
}

TEST_F(SoundEngineTest, FactoryThatMakesNoClipLeavesTheNameOut) {
  // The return type is written out because nullptr and a unique_ptr to SilentSoundClip would give
  // the lambda two different ones.
  SoundEngine engine(dir.path(), [](const QUrl& source, SoundClip::LoadEnded) -> std::unique_ptr<SoundClip> {
    if (source.fileName() == "new-send.wav") return nullptr;
    return std::make_unique<SilentSoundClip>();
  });
  EXPECT_EQ(engine.clipCount("new-send"), 0);
  EXPECT_EQ(engine.clipCount("new-finish"), 3);
}

// Every load would fail without an audio output, each with its own line on
// standard error: no clip is made, and the missing output is said once, and
// again only after an output came and went.
TEST_F(SoundEngineTest, WithoutAnAudioOutputNoClipIsMadeAndItsLossIsSaidOncePerChange) {
  const std::string line = "Tovik: " + SoundEngine::noOutputMessage.toStdString() + "\n";
  // What has been said is remembered beyond a single engine, so without this the first capture
  // could come out empty.
  StandardErrorLine::over(SoundEngine::noOutputMessage.toStdString());  // said by an earlier test
  testing::internal::CaptureStderr();
  const size_t all = SoundEngine::soundNames.size() * 3;
  auto engine = makeEngine(false);
  EXPECT_TRUE(clips.empty());
  engine->play("new-pop");
  engine->setOutputAvailable(false);
  EXPECT_TRUE(log.empty());
  // Equality with one line covers the constructor, the play and the repeated false together: a
  // second message from any of them would fail here. Reading the text also ends the capture, so a
  // new one is begun for the second loss.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  testing::internal::CaptureStderr();

  engine->setOutputAvailable(true);
  engine->setOutputAvailable(true);
  // The list only grows, so a second load caused by the repeated true would show as twice this
  // number.
  EXPECT_EQ(clips.size(), all);
  engine->play("new-pop");
  EXPECT_EQ(log.size(), 2U);  // rewind, start

  engine->setOutputAvailable(false);
  engine->setOutputAvailable(false);
  EXPECT_EQ(engine->clipCount("new-pop"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}

TEST(SoundEngine, TheSharedEngineIsSilentOffscreenAndHasEveryBuiltInEffect) {
  testApplication();
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  for (const char* name : SoundEngine::soundNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SoundEngine::shared().clipCount(name), 3);
    EXPECT_TRUE(QFile::exists(QString(SoundEngine::builtInFolder) + "/" + name + ".wav"));
  }
  auto clip = SoundClip::forPlatform()(QUrl("qrc:/sounds/new-pop.wav"), {});
  // The cast gives null for any other class, so this checks which kind of clip was made, not
  // merely that there is one.
  EXPECT_NE(dynamic_cast<SilentSoundClip*>(clip.get()), nullptr);
}

TEST(SoundFiles, TheScriptMakesTheCommittedFilesByteForByte) {
  testApplication();
  QTemporaryDir out;
  const QString source = TOVIK_SOURCE_DIR;
  QProcess script;
  script.start("python3", {source + "/scripts/make-sounds", out.path()});
  // False also when python3 can't be started, not only after the two minutes have passed.
  ASSERT_TRUE(script.waitForFinished(120000)) << "make-sounds did not finish";
  ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
  const QDir committed(source + "/resources/sounds");
  // Together with the loop below this shows that the folder holds the table's sounds and no
  // others; the loop alone would miss a leftover file.
  EXPECT_EQ(committed.entryList({"*.wav"}, QDir::Files).size(), int(SoundEngine::soundNames.size()));
  for (const char* name : SoundEngine::soundNames) {
    SCOPED_TRACE(name);
    QFile made(out.filePath(QString(name) + ".wav")), kept(committed.filePath(QString(name) + ".wav"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll() == kept.readAll());
  }
}
