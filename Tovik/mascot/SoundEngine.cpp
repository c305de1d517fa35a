/*
 * Keeps a few loaded clips per effect and plays a free one on request. The clips exist only while
 * there is an audio output: setOutputAvailable loads them all when one appears and drops them all
 * when the last goes. A clip whose load fails is removed later through the event loop, and an
 * effect without clips has no entry in players_, so play passes over it.
 */
#include "SoundEngine.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <utility>

#include "StandardErrorLine.h"

namespace {

// Turns ":/sounds/a.wav" into "qrc:/sounds/a.wav", the URL form of a resource; other paths become
// file URLs.
QUrl sourceOf(const QString& path) {
  return path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

}  // namespace

// The flag starts as the opposite of the argument, so that the call below sees a change and does
// the first load or reports the missing output.
SoundEngine::SoundEngine(const QString& folder, SoundClip::Factory makeClip, bool outputAvailable)
    : folder_(folder), makeClip_(std::move(makeClip)), outputAvailable_(!outputAvailable) {
  setOutputAvailable(outputAvailable);
}

SoundEngine& SoundEngine::shared() {
  // Lives as long as the process.
  static SoundEngine* engine = [] {
    const QString folder = QString::fromLatin1(builtInFolder);
    if (SoundClip::quietPlatform()) return new SoundEngine(folder, SoundClip::silent());
    const auto available = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    auto* audible = new SoundEngine(folder, SoundClip::audible(), available());
    // The device watcher is a child of the engine, which keeps it alive to send its signal.
    QObject::connect(new QMediaDevices(audible), &QMediaDevices::audioOutputsChanged, audible,
                     [audible, available] { audible->setOutputAvailable(available()); });
    return audible;
  }();
  return *engine;
}

void SoundEngine::setOutputAvailable(bool available) {
  if (available == std::exchange(outputAvailable_, available)) return;
  // Said again only once an output came and went.
  if (available) {
    StandardErrorLine::over(noOutputMessage.toStdString());
    return preload();
  }
  players_.clear();
  StandardErrorLine::say(noOutputMessage.toStdString());
}

void SoundEngine::preload() {
  for (const char* name : soundNames) {
    const QString key = QString::fromLatin1(name);
    const QString path = folder_ + QLatin1Char('/') + key + QStringLiteral(".wav");
    if (!QFile::exists(path)) continue;
    std::vector<std::unique_ptr<SoundClip>> clips;
    for (int i = 0; i < clipsPerSound; ++i) {
      // The clip is known only once made; it reports its load later.
      auto made = std::make_shared<const SoundClip*>(nullptr);
      // Relies on the factory never calling back before it returns: until then the shared pointer
      // still holds null and no clip would match.
      auto clip = makeClip_(sourceOf(path), [this, key, made](bool loaded) {
        if (loaded) return;
        // Not in place: the clip is still inside its own callback.
        QMetaObject::invokeMethod(this, [this, key, clip = *made] { dropClip(key, clip); }, Qt::QueuedConnection);
      });
      if (!clip) continue;
      *made = clip.get();
      clip->setVolume(volume_);
      clips.push_back(std::move(clip));
    }
    if (!clips.empty()) players_[key] = std::move(clips);
  }
}

void SoundEngine::dropClip(const QString& name, const SoundClip* clip) {
  auto found = players_.find(name);
  if (found == players_.end()) return;
  // The pointer is only compared, never followed, as the clip may have gone with a lost output
  // before this queued call ran.
  std::erase_if(found->second, [clip](const auto& c) { return c.get() == clip; });
  if (found->second.empty()) players_.erase(found);
}

void SoundEngine::setVolume(float volume) {
  // Clamping would let a NaN through to the clips.
  if (!std::isfinite(volume)) return;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  for (auto& [name, clips] : players_) {
    for (auto& clip : clips) clip->setVolume(volume_);
  }
}

void SoundEngine::play(const QString& name) {
  if (!enabled_ || !soundEnabled_) return;
  auto found = players_.find(name);
  if (found == players_.end()) return;
  auto& clips = found->second;
  auto idle = std::find_if(clips.begin(), clips.end(), [](const auto& c) { return !c->isPlaying(); });
  // With all clips busy the first one is cut off and restarted, so a fourth overlapping play of an
  // effect replaces a sound rather than adding one.
  SoundClip& chosen = idle != clips.end() ? **idle : *clips.front();
  chosen.rewind();
  chosen.setVolume(volume_);
  chosen.start();
  emit played(name);
}

int SoundEngine::clipCount(const QString& name) const {
  auto found = players_.find(name);
  return found == players_.end() ? 0 : int(found->second.size());
}
