#include "HeadlessDesktopInput.h"

bool HeadlessDesktopInput::setHotKey(std::optional<KeyPress> hotKey) {
  hotKey_ = hotKey;
  return true;
}

void HeadlessDesktopInput::keyDown(uint16_t keyCode, uint64_t flags) {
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
