/*
 * Keeps the teleprompter's position, playback and editing state, and writes script, speed and text
 * size to the preferences as they are set. Position changes go through moveTo, which emits
 * scrollChanges, and updateBounds supplies the limit for playback and seeking. Playback therefore
 * cannot start until a layout taller than its viewport has been reported.
 */
#include "TeleprompterModel.h"

#include <algorithm>
#include <cmath>

#include "UserDefaults.h"

namespace {

std::optional<double> storedNumber(const UserDefaults& defaults, const char* key) {
  const CodexJSON value = defaults.value(key);
  return value.isNumber() ? value.numberValue() : std::nullopt;
}

QString storedText(const UserDefaults& defaults, const char* key) {
  const CodexJSON value = defaults.value(key);
  const std::string* text = value.stringValue();
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

TeleprompterModel::TeleprompterModel(UserDefaults& defaults)
    : defaults_(defaults),
      script_(storedText(defaults, scriptKey)),
      speed_(clampedSpeed(storedNumber(defaults, speedKey).value_or(defaultSpeed))),
      fontSize_(clampedFontSize(storedNumber(defaults, fontSizeKey).value_or(defaultFontSize))) {}

// A value that is not finite becomes the default, not the nearest bound: 100 gives 80, but
// infinity gives 28.
double TeleprompterModel::clampedSpeed(double speed) {
  return std::isfinite(speed) ? std::clamp(speed, minSpeed, maxSpeed) : defaultSpeed;
}

double TeleprompterModel::clampedFontSize(double size) {
  return std::isfinite(size) ? std::clamp(size, minFontSize, maxFontSize) : defaultFontSize;
}

bool TeleprompterModel::canRead() const { return !script_().trimmed().isEmpty(); }

void TeleprompterModel::togglePlayback() {
  if (!canRead()) return;
  // Leaving editing also pauses and returns to the top, so the code below then starts playback
  // from the beginning.
  if (isEditing()) setEditing(false);
  if (isPlaying()) {
    isPlaying.set(false);
    return;
  }
  if (maxOffset_ <= 0) return;  // the whole script fits in view
  // Starting at the end begins again from the top; otherwise the first advance would stop at once.
  if (offset_ >= maxOffset_) moveTo(0);
  isPlaying.set(true);
}

void TeleprompterModel::setEditing(bool editing) {
  if (editing == isEditing()) return;
  pause();
  if (!editing) restart();
  isEditing.set(editing);
}

void TeleprompterModel::advance(double elapsed) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative times.
  if (!isPlaying() || !(elapsed > 0) || !std::isfinite(elapsed)) return;
  // At speed 28, half a second moves 14 points; the last step is cut short at the limit.
  moveTo(std::min(offset_ + elapsed * speed_(), maxOffset_));
  if (offset_ >= maxOffset_) pause();
}

void TeleprompterModel::updateBounds(double contentHeight, double viewportHeight) {
  if (!std::isfinite(contentHeight) || !std::isfinite(viewportHeight)) return;
  // Content of 500 in a viewport of 200 gives a limit of 300, and a position of 350 is then pulled
  // back to 300.
  maxOffset_ = std::max(0.0, contentHeight - std::max(0.0, viewportHeight));
  if (offset_ > maxOffset_) moveTo(maxOffset_);
  if (maxOffset_ == 0 || offset_ >= maxOffset_) pause();
}

void TeleprompterModel::seek(double offset) {
  if (!std::isfinite(offset)) return;
  pause();
  moveTo(std::clamp(offset, 0.0, maxOffset_));
}

void TeleprompterModel::restart() {
  pause();
  moveTo(0);
}

void TeleprompterModel::setScript(const QString& script) {
  if (script == script_()) return;
  script_.set(script);
  if (script.isEmpty()) {
    defaults_.remove(scriptKey);
    maxOffset_ = 0;
    restart();
    return;
  }
  defaults_.set(scriptKey, script.toStdString());
  // Typing keeps the reader's place; a new script starts at the top.
  if (isEditing())
    pause();
  else
    restart();
}

void TeleprompterModel::clearScript() {
  // setScript returns early when the script is already empty, so the steps below repeat the reset
  // for that case.
  setScript(QString());
  defaults_.remove(scriptKey);
  maxOffset_ = 0;
  restart();
}

// The value is published as given, then clamped and published again when
// clamping changed it; a speed never moves the position.
void TeleprompterModel::setSpeed(double speed) {
  speed_.set(speed);
  const double clamped = clampedSpeed(speed);
  if (!(clamped == speed)) speed_.set(clamped);
  defaults_.set(speedKey, clamped);
}

void TeleprompterModel::setFontSize(double size) {
  const double previous = fontSize_();
  fontSize_.set(size);
  fontSizeAssigned(previous);
}

// A new size lays the text out anew: playback stops and returns to the top,
// also after an assignment that needed clamping.
void TeleprompterModel::fontSizeAssigned(double previous) {
  const double size = fontSize_();
  const double clamped = clampedFontSize(size);
  if (!(clamped == size)) {
    fontSize_.set(clamped);
    // Runs once more with the unclamped size as the previous one. Setting 50 while at 36 publishes
    // 50, then 36, stores 36 and restarts, since 36 differs from 50.
    fontSizeAssigned(size);
    return;
  }
  defaults_.set(fontSizeKey, clamped);
  if (!(clamped == previous)) restart();
}

void TeleprompterModel::moveTo(double offset) {
  // An unchanged position emits nothing, so repeated restarts at the top stay silent.
  if (offset == offset_) return;
  offset_ = offset;
  emit scrollChanges(offset_);
}

void TeleprompterModel::pause() {
  if (isPlaying()) isPlaying.set(false);
}
