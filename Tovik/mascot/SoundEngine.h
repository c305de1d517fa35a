#pragma once
// The one player of the app's short sound effects. Every part of the app that
// makes a sound names one of the effects below and calls `play` on the shared
// instance. Each effect is a WAV file named after it in the engine's sound
// folder; it gets three clips, so that an effect can overlap itself, and one
// volume reaches them all. Two switches silence everything: the engine's own
// `enabled` and the user's sound preference, which the store mirrors here.
//
// Main thread only; `play` never blocks (the clips load on their own).

#include <QObject>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "SoundClip.h"

class SoundEngine : public QObject {
  Q_OBJECT
 public:
  // Every effect, in the order in which they are loaded.
  static constexpr std::array<const char*, 17> soundNames{
      "new-open",     "new-close", "new-hover", "new-blip",    "new-gulp", "new-approve",
      "new-error",    "new-send",  "new-finish", "new-question", "new-greet", "new-love",
      "new-slap",     "new-annoyed", "new-pop", "new-yawn",    "new-proud"};
  static constexpr int clipsPerSound = 3;
  // The effects compiled into the program.
  static constexpr const char* builtInFolder = ":/sounds";

  // Loads the effects of `folder` (a file-system folder or a Qt resource
  // folder such as ":/sounds") into clips made by `makeClip`; without an
  // audio output, once one comes.
  SoundEngine(const QString& folder, SoundClip::Factory makeClip, bool outputAvailable = true);

  // The app's engine on the built-in effects, with the clips of the
  // platform; created on first use.
  static SoundEngine& shared();

  // Volume of every effect, 0 to 1 (values outside are held at the nearest
  // end; a value that is not a finite number is ignored).
  float volume() const { return volume_; }
  void setVolume(float volume);

  // The engine's own switch.
  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  // The user's sound preference, as the store last told it.
  bool soundEnabled() const { return soundEnabled_; }
  void setSoundEnabled(bool on) { soundEnabled_ = on; }

  // Plays one effect from its beginning; a name without a loaded effect, or
  // either switch off, does nothing. Never fails.
  void play(const QString& name);

  // How many clips of the effect are left (0 once its loads all failed).
  int clipCount(const QString& name) const;

  static inline const QString noOutputMessage =
      QStringLiteral("No sound output was found; no sounds play until one appears.");
  // The desktop gained its first or lost its last audio output. Without one
  // no clip is kept (each would fail to load and complain on its own);
  // losing it is said once on standard error, and again only after an
  // output came and went.
  void setOutputAvailable(bool available);

 signals:
  // An effect was started.
  void played(const QString& name);

 private:
  void preload();
  void dropClip(const QString& name, const SoundClip* clip);

  bool enabled_ = true;
  bool soundEnabled_ = true;
  float volume_ = 0.12f;
  QString folder_;
  SoundClip::Factory makeClip_;
  bool outputAvailable_ = true;
  std::map<QString, std::vector<std::unique_ptr<SoundClip>>> players_;
};
