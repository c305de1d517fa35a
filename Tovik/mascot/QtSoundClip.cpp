/*
 * Wraps one sound effect whose load ends some time after construction. A start during the load is
 * only remembered, and loadEnds carries it out once the file is ready.
 */
#include "QtSoundClip.h"

QtSoundClip::QtSoundClip(const QUrl& source, LoadEnded loadEnded)
    : effect_(std::make_unique<QSoundEffect>()), loadEnded_(std::move(loadEnded)) {
  // Queued, so that a load that ends at once is told after the factory
  // returned.
  QObject::connect(
      effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [this] { statusChanged(); }, Qt::QueuedConnection);
  effect_->setSource(source);
  // Looks at the status once more, in case it settled without a change signal; loading_ keeps the
  // end from being reported twice.
  QMetaObject::invokeMethod(effect_.get(), [this] { statusChanged(); }, Qt::QueuedConnection);
}

QtSoundClip::~QtSoundClip() { effect_->stop(); }

void QtSoundClip::statusChanged() {
  const QSoundEffect::Status status = effect_->status();
  if (loading_ && (status == QSoundEffect::Ready || status == QSoundEffect::Error))
    loadEnds(status == QSoundEffect::Ready);
}

void QtSoundClip::loadEnds(bool loaded) {
  // Cleared before the callback runs, so that a start made from there plays at once.
  loading_ = false;
  if (loaded && startWhenLoaded_) effect_->play();
  startWhenLoaded_ = false;
  if (loadEnded_) loadEnded_(loaded);
}

bool QtSoundClip::isPlaying() const { return startWhenLoaded_ || effect_->isPlaying(); }

void QtSoundClip::rewind() {
  // Also cancels a start still waiting for the load.
  startWhenLoaded_ = false;
  effect_->stop();
}

void QtSoundClip::setVolume(float volume) { effect_->setVolume(volume); }

void QtSoundClip::start() {
  if (loading_) startWhenLoaded_ = true;
  else effect_->play();
}
