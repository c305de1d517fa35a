/*
 * Plays a desktop session from plain method calls, which pass events to the callbacks declared in
 * DesktopInput. Grabs live in a map by id, and keyDown offers a key to one receiver at most: a
 * matching grab, else the symbol callback, else onKeyDown.
 */
#include "HeadlessDesktopInput.h"

#include <algorithm>

#include "VirtualKey.h"

bool HeadlessDesktopInput::setHotKey(std::optional<KeyPress> hotKey) {
  hotKey_ = hotKey;
  return true;
}

DesktopInput::GrabId HeadlessDesktopInput::grabKey(const KeyPress& key, std::function<void()> onPress) {
  const auto same = [&key](const KeyPress& held) { return held.keyCode == key.keyCode && held.flags == key.flags; };
  // Ids start at 1, which leaves 0 free to mean refused. Refusing a combination already grabbed
  // keeps at most one match for keyDown.
  if (!grabsOffered_ || isGrabbed(key) || std::any_of(heldElsewhere_.begin(), heldElsewhere_.end(), same)) return 0;
  grabs_[nextGrab_] = {key, std::move(onPress)};
  return nextGrab_++;
}

void HeadlessDesktopInput::releaseKey(GrabId grab) { grabs_.erase(grab); }

bool HeadlessDesktopInput::isGrabbed(const KeyPress& key) const {
  return std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& grab) {
    return grab.second.first.keyCode == key.keyCode && grab.second.first.flags == key.flags;
  });
}

void HeadlessDesktopInput::keyDown(uint16_t keyCode, uint64_t flags) {
  for (const auto& [id, grab] : grabs_) {
    if (grab.first.keyCode != keyCode || grab.first.flags != flags) continue;
    const auto onPress = grab.second;  // the callback may release the grab
    if (onPress) onPress();
    // A grab without a callback still swallows the key. Returning also matters because the
    // callback may have erased the entry this loop stands on.
    return;
  }
  if (VirtualKey::keysym(keyCode)) {
    // Without a listener a symbol key is dropped, not passed on to onKeyDown.
    if (onSymbolKeyDown) onSymbolKeyDown({keyCode, flags});
    return;
  }
  if (onKeyDown) onKeyDown({keyCode, flags});
}

void HeadlessDesktopInput::mouseDown(Button button, QPointF position) {
  if (onMouseDown) onMouseDown(button, position);
}

void HeadlessDesktopInput::leftMouseUp() {
  if (onLeftMouseUp) onLeftMouseUp();
}

void HeadlessDesktopInput::scroll(const ScrollSample& sample) {
  if (onScroll) onScroll(sample);
}
