/*
 * Ties the hide key, the scroll timer and playback to one flag, presented_. Presenting grabs the
 * key and may start the timer; leaving stops playback, cancels the timer and releases the key.
 * Changes of playing or of island activity lead to configureTimer(), which decides afresh from the
 * current values.
 */
#include "TeleprompterController.h"

#include <algorithm>

#include "TeleprompterModel.h"
#include "VirtualKey.h"

const DesktopInput::KeyPress TeleprompterController::hideKey{
    VirtualKey::letterH, VirtualKey::controlFlag | VirtualKey::optionFlag | VirtualKey::commandFlag};

const QString TeleprompterController::shortcutUnavailable =
    QStringLiteral("Hide shortcut unavailable. Use Escape while Tovik has focus, or switch to Home.");

TeleprompterController::TeleprompterController(TeleprompterModel& model, Services services)
    : model_(model), services_(services) {
  playing_ = model_.isPlaying.subscribeToChanges([this](const bool&) { configureTimer(); });
  active_ = services_.islandActive->subscribeToChanges([this](const bool&) { configureTimer(); });
}

TeleprompterController::~TeleprompterController() {
  timer_.cancel();
  releaseHideShortcut();
}

void TeleprompterController::present() {
  // An empty script opens for writing, one with text for reading (from the
  // top: leaving editing restarts).
  if (!presented_) model_.setEditing(!model_.canRead());
  if (onPresent) onPresent();
  // onPresent may already have called setPresented(true), which did the rest.
  if (presented_) return;
  presented_ = true;
  registerHideShortcut();
  configureTimer();
}

void TeleprompterController::setPresented(bool presented) {
  if (presented == presented_) return;
  presented_ = presented;
  if (presented) {
    registerHideShortcut();
    configureTimer();
    return;
  }
  // presented_ is already false here, so a configureTimer() set off by this change starts no
  // timer.
  if (model_.isPlaying()) model_.isPlaying.set(false);
  timer_.cancel();
  releaseHideShortcut();
}

void TeleprompterController::configureTimer() {
  timer_.cancel();
  if (!presented_ || !model_.isPlaying() || !(*services_.islandActive)()) return;
  // The first tick measures from here, not from the last tick of an earlier run.
  lastTick_ = services_.uptime();
  timer_ = services_.scheduler->every(tickInterval, [this] { tick(); });
}

void TeleprompterController::tick() {
  if (!presented_) {
    hide();
    return;
  }
  const double now = services_.uptime();
  // Ticks at 10.00 and 10.25 s advance by 0.1; the other 0.15 is dropped, as lastTick_ becomes
  // 10.25.
  const double elapsed = std::clamp(now - lastTick_, 0.0, longestStep);
  lastTick_ = now;
  model_.advance(elapsed);
}

void TeleprompterController::registerHideShortcut() {
  // Zero means no grab, so a refused one is tried again at the next presenting.
  if (hideGrab_) return;
  hideGrab_ = services_.input->grabKey(hideKey, [this] { hide(); });
  if (hideGrab_)
    model_.shortcutNotice.set(std::nullopt);
  else
    model_.shortcutNotice.set(shortcutUnavailable);
}

void TeleprompterController::releaseHideShortcut() {
  if (!hideGrab_) return;
  services_.input->releaseKey(hideGrab_);
  hideGrab_ = 0;
}

void TeleprompterController::hide() {
  // Comes first, so onHide finds the key released and a nested setPresented(false) returns at
  // once.
  setPresented(false);
  if (onHide) onHide();
}
