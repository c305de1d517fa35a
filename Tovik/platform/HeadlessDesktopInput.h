#pragma once
// The desktop input of a session that reports nothing: the pointer stays
// where it was put and no other application sends events. Tests move the
// pointer and play other applications' events through it.

#include "DesktopInput.h"

class HeadlessDesktopInput final : public DesktopInput {
 public:
  Pointer pointer() override { return pointer_; }
  bool setHotKey(std::optional<KeyPress> hotKey) override;
  QString name() const override { return QStringLiteral("headless"); }

  // Far away from any island until moved.
  void movePointer(QPointF position) { pointer_.position = position; }
  void setButtonsDown(bool down) { pointer_.buttonsDown = down; }

  const std::optional<KeyPress>& hotKey() const { return hotKey_; }

  // Another application's events.
  void keyDown(uint16_t keyCode, uint64_t flags = 0);
  void mouseDown(Button button, QPointF position);
  void leftMouseUp();
  void scroll(const ScrollSample& sample);

 private:
  Pointer pointer_{QPointF(-10000, -10000), false};
  std::optional<KeyPress> hotKey_;
};
