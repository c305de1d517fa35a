// The effects played through a private PulseAudio daemon and recorded from
// its null sink: what a person would hear, at the volume they chose.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "CheckOutcome.h"
#include "AppState.h"
#include "JsonFileUserDefaults.h"
#include "PulseAudioServer.h"
#include "QtTestSupport.h"
#include "SoundEngine.h"

namespace {

PulseAudioServer* server = nullptr;

// Louder than this is heard; the null sink records exact zeros for silence.
constexpr double heard = 0.003;
constexpr double silent = 0.0005;

enum class Expect { sound, silence };

// Records while `act` runs and for `seconds` after the sound began (or after
// `act` when silence is expected); saves the recording under the build
// folder as NAME.wav.
std::vector<float> record(const std::string& name, const std::function<void()>& act, double seconds = 1.2,
                          Expect expect = Expect::sound) {
  PulseRecording recording(server->address());
  EXPECT_TRUE(recording.ok()) << recording.error();
  act();
  if (expect == Expect::sound) {
    EXPECT_TRUE(waitUntil([&] { return PulseRecording::loudestLevel(recording.samples()) > heard; }, 10));
  }
  const size_t until = recording.samples().size() + size_t(seconds * PulseRecording::rate);
  waitUntil([&] { return recording.samples().size() >= until; }, 30);
  std::vector<float> samples = recording.stop();
  PulseRecording::writeWav(std::string(TOVIK_SOUND_RECORDINGS) + "/" + name + ".wav", samples);
  return samples;
}

double level(const std::vector<float>& samples) { return PulseRecording::loudestLevel(samples); }

// Sum of squares per second of sound: the same for a sound heard whole,
// whatever its sample rate.
double energy(const std::vector<float>& samples, int rate) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return sum / rate;
}

// The samples of one of our own effect files (16-bit PCM mono, 44.1 kHz,
// a plain 44-byte header).
std::vector<float> effectSamples(const QString& name) {
  QFile file(QString(SoundEngine::builtInFolder) + "/" + name + ".wav");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll().mid(44);
  std::vector<float> out(size_t(bytes.size() / 2));
  for (size_t i = 0; i < out.size(); ++i) {
    const auto lo = uint8_t(bytes[int(2 * i)]), hi = uint8_t(bytes[int(2 * i + 1)]);
    out[i] = float(int16_t(uint16_t(lo | hi << 8))) / 32767.0f;
  }
  return out;
}

// An engine on the built-in effects whose clips have all finished loading.
std::unique_ptr<SoundEngine> loadedEngine(const QString& folder = SoundEngine::builtInFolder) {
  auto engine = std::make_unique<SoundEngine>(folder, SoundClip::audible());
  drainEvents();
  return engine;
}

// One steady tone of `seconds`, at half of full scale.
void writeTone(const QString& path, double seconds) {
  std::vector<float> samples(size_t(seconds * PulseRecording::rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / PulseRecording::rate));
  PulseRecording::writeWav(path.toStdString(), samples);
}

}  // namespace

TEST(SoundEffectsThroughPulseAudio, EveryEffectIsHeard) {
  auto engine = loadedEngine();
  for (const char* name : SoundEngine::soundNames) {
    SCOPED_TRACE(name);
    const auto samples = record(name, [&] { engine->play(name); }, 1.0);
    EXPECT_GT(level(samples), heard);
    EXPECT_LT(level(samples), 0.5 * 0.12 * 1.2);  // never above the effect's peak at the volume
    // Heard whole, at the volume: nothing cut off at either end. A cut end
    // loses a third or more of a short effect; a loaded machine's scheduling
    // can cost the recording a few percent, which the margin allows.
    const double expected = energy(effectSamples(name), 44100) * 0.12 * 0.12;
    EXPECT_NEAR(energy(samples, PulseRecording::rate) / expected, 1.0, 0.25);
  }
}

TEST(SoundEffectsThroughPulseAudio, TwiceTheVolumeIsTwiceTheLevel) {
  auto engine = loadedEngine();
  engine->setVolume(0.1f);
  const double low = level(record("volume-0.1", [&] { engine->play("new-yawn"); }));
  engine->setVolume(0.2f);
  const double high = level(record("volume-0.2", [&] { engine->play("new-yawn"); }));
  ASSERT_GT(low, heard);
  EXPECT_NEAR(high / low, 2.0, 0.25);
}

TEST(SoundEffectsThroughPulseAudio, EitherSwitchOffIsSilent) {
  auto engine = loadedEngine();
  struct Case {
    const char* name;
    bool enabled, soundEnabled;
  };
  for (const Case c : {Case{"engine-off", false, true}, Case{"user-off", true, false}}) {
    SCOPED_TRACE(c.name);
    engine->setEnabled(c.enabled);
    engine->setSoundEnabled(c.soundEnabled);
    EXPECT_LT(level(record(c.name, [&] { engine->play("new-proud"); }, 1.0, Expect::silence)), silent);
  }
}

TEST(SoundEffectsThroughPulseAudio, AVolumeChangeReachesAPlayingEffectAtOnce) {
  QTemporaryDir dir;
  writeTone(dir.filePath("new-open.wav"), 4);
  auto engine = loadedEngine(dir.path());
  engine->setVolume(0.1f);
  PulseRecording recording(server->address());
  ASSERT_TRUE(recording.ok()) << recording.error();
  engine->play("new-open");
  ASSERT_TRUE(waitUntil([&] { return level(recording.samples()) > heard; }, 10));
  waitUntil([] { return false; }, 0.5);
  const size_t changed = recording.samples().size();
  engine->setVolume(0.4f);
  const size_t rate = PulseRecording::rate;
  waitUntil([&] { return recording.samples().size() > changed + rate; }, 30);
  const auto samples = recording.stop();
  PulseRecording::writeWav(std::string(TOVIK_SOUND_RECORDINGS) + "/volume-change.wav", samples);
  const double before = PulseRecording::level(samples, changed - rate / 4, rate / 4);
  const double after = PulseRecording::level(samples, changed + rate / 2, rate / 4);
  EXPECT_NEAR(before, 0.5 * 0.1 / std::sqrt(2), 0.01);
  EXPECT_NEAR(after / before, 4.0, 0.5);
}

TEST(SoundEffectsThroughPulseAudio, MissingOrDamagedFilesSilenceOnlyTheirOwnEffect) {
  QTemporaryDir dir;
  for (const char* name : SoundEngine::soundNames) {
    const QString file = QString(name) + ".wav";
    QFile::copy(QString(SoundEngine::builtInFolder) + "/" + file, dir.filePath(file));
  }
  QFile::remove(dir.filePath("new-pop.wav"));
  {
    QFile damaged(dir.filePath("new-gulp.wav"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));  // cut short inside its header
  }
  auto engine = loadedEngine(dir.path());
  EXPECT_EQ(engine->clipCount("new-pop"), 0);
  EXPECT_EQ(engine->clipCount("new-gulp"), 0);
  EXPECT_LT(level(record("missing-pop", [&] { engine->play("new-pop"); }, 0.6, Expect::silence)), silent);
  EXPECT_LT(level(record("damaged-gulp", [&] { engine->play("new-gulp"); }, 0.6, Expect::silence)), silent);
  EXPECT_GT(level(record("intact-blip", [&] { engine->play("new-blip"); }, 0.6)), heard);
  EXPECT_EQ(engine->clipCount("new-blip"), 3);
}

// A hand-edited volume outside 0 to 1 is a value Tovik cannot use: it plays at
// the default volume, never louder than full, and the file as it was is kept aside.
TEST(SoundEffectsThroughPulseAudio, AStoredVolumeOutOfRangePlaysAtTheDefaultAndIsKeptAside) {
  auto engine = loadedEngine();
  engine->setVolume(1);
  const double full = level(record("stored-reference", [&] { engine->play("new-send"); }));
  ASSERT_GT(full, heard);
  for (const char* stored : {"50", "-3"}) {
    SCOPED_TRACE(stored);
    QTemporaryDir home;
    const std::string path = home.filePath("defaults.json").toStdString();
    std::ofstream(path) << "{\"soundVolume\": " << stored << "}";
    JsonFileUserDefaults defaults(path);
    engine->setVolume(0.5f);
    AppStateServices services;
    services.setSoundVolume = [&](float v) { engine->setVolume(v); };
    services.setSoundEnabled = [&](bool on) { engine->setSoundEnabled(on); };
    AppState state(defaults, services);
    EXPECT_FLOAT_EQ(engine->volume(), 0.12f);
    const double played = level(record(std::string("stored-") + stored, [&] { engine->play("new-send"); }, 1.2));
    EXPECT_LE(played, full * 1.05);
    const QStringList kept = QDir(home.path()).entryList({"defaults.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    std::ifstream in(home.filePath(kept.front()).toStdString());
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find(stored), std::string::npos);
  }
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int exitCode = 0;
  auto pulse = PulseAudioServer::startForCheck("sound effects", exitCode);
  if (!pulse) return exitCode;
  pulse->useForClients();
  server = pulse.get();
  testApplication();
  return runAllCases();
}
