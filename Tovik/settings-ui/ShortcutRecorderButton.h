#pragma once
// The settings window's hot-key button: it shows the island's shortcut and,
// after a click, takes the next key press that carries Ctrl, Alt, Shift or
// Super as the new one. Presses without those pass on to their widget and
// the recording goes on; there is no time limit. While it records, the
// island's own key grab is paused (`onRecordingChanged`) so the current
// shortcut can be pressed too; hiding the button (closing the window) ends
// the recording.

#include <QPushButton>
#include <cstdint>
#include <functional>

class ShortcutRecorderButton : public QPushButton {
  Q_OBJECT
 public:
  ShortcutRecorderButton(uint64_t flags, uint16_t code, QWidget* parent = nullptr);
  ~ShortcutRecorderButton() override;

  // The name of a key code on the label; "·" for a key without one.
  static QString keyChar(uint16_t code);
  // "Ctrl+", "Alt+", "Shift+", "Super+" in that order, then the key's name.
  static QString shortcutLabel(uint64_t flags, uint16_t code);

  uint64_t flags() const { return flags_; }
  uint16_t code() const { return code_; }
  bool isRecording() const { return recording_; }

  // Waits for the next press with a modifier; nothing while already waiting.
  void startRecording();
  // Gives up waiting; the shortcut stays.
  void stopRecording();

  // Told when recording starts (true) and ends (false).
  std::function<void(bool)> onRecordingChanged;
  // A new shortcut was pressed.
  std::function<void(uint64_t flags, uint16_t code)> onRecorded;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setRecording(bool recording);
  void render();

  uint64_t flags_;
  uint16_t code_;
  bool recording_ = false;
};
