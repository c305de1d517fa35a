/*
 * A click makes the button an event filter on the whole application, so key presses reach
 * eventFilter before the widget they are meant for. A press that can serve as a shortcut is
 * swallowed and queued; the queued step stores it, ends the recording and then calls onRecorded.
 * recording_ is flipped only in setRecording, which keeps the label, the style and
 * onRecordingChanged in step with it.
 */
#include "ShortcutRecorderButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <array>
#include <utility>

#include "VirtualKey.h"

namespace {

struct KeyName {
  uint16_t code;
  const char* name;
};

// Positional codes of a US keyboard (VirtualKey) and the names the label
// shows; every other key reads "·".
constexpr std::array<KeyName, 28> keyNames{{
    {0, "A"},  {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},      {7, "X"},  {8, "C"},  {9, "V"},
    {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"},     {27, "-"}, {31, "O"}, {32, "U"},
    {34, "I"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"}, {49, "Space"}, {50, "`"},
}};

struct ModifierName {
  uint64_t flag;
  const char* name;
};

// The order here is the order on the label: the control and shift flags with code 0 read
// "Ctrl+Shift+A", whichever was pressed first.
constexpr std::array<ModifierName, 4> modifierNames{{
    {VirtualKey::controlFlag, "Ctrl+"},
    {VirtualKey::optionFlag, "Alt+"},
    {VirtualKey::shiftFlag, "Shift+"},
    {VirtualKey::commandFlag, "Super+"},
}};

const QString recordingText = QStringLiteral("Press keys…");

// Keys that are only modifiers: pressed alone they make no shortcut.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

ShortcutRecorderButton::ShortcutRecorderButton(uint64_t flags, uint16_t code, QWidget* parent)
    : QPushButton(parent), flags_(flags), code_(code) {
  setObjectName(QStringLiteral("shortcutRecorder"));
  setFlat(true);
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(11);
  setFont(font);
  connect(this, &QPushButton::clicked, this, [this] { startRecording(); });
  render();
}

// Qt ignores the removal of a filter that is not installed, so recording_ need not be checked.
ShortcutRecorderButton::~ShortcutRecorderButton() { qApp->removeEventFilter(this); }

// Zero is a real key here ("A"), so a code of 0 cannot stand for "no key".
QString ShortcutRecorderButton::keyChar(uint16_t code) {
  for (const KeyName& key : keyNames)
    if (key.code == code) return QString::fromUtf8(key.name);
  return QStringLiteral("·");
}

QString ShortcutRecorderButton::shortcutLabel(uint64_t flags, uint16_t code) {
  QString label;
  for (const ModifierName& modifier : modifierNames)
    if (flags & modifier.flag) label += QString::fromLatin1(modifier.name);
  return label + keyChar(code);
}

void ShortcutRecorderButton::startRecording() {
  if (recording_) return;
  // Set on the application and not on the button, so a press is seen even when another widget has
  // the focus.
  qApp->installEventFilter(this);
  setRecording(true);
}

void ShortcutRecorderButton::stopRecording() {
  if (!recording_) return;
  qApp->removeEventFilter(this);
  setRecording(false);
}

// The flag changes first because render() reads it to choose text and background. The callback
// comes last, so it finds isRecording() already at the new value.
void ShortcutRecorderButton::setRecording(bool recording) {
  recording_ = recording;
  render();
  if (onRecordingChanged) onRecordingChanged(recording);
}

bool ShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event) {
  if (!recording_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
    return QPushButton::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Modifiers outside the mask are dropped, so they neither count as a modifier nor end up in the
  // stored flags.
  const uint64_t flags = VirtualKey::flagsFromQt(key->modifiers()) & VirtualKey::hotKeyFlagsMask;
  const auto code = VirtualKey::fromKeyEvent(*key);
  // The flags alone do not rule out a modifier key: with Ctrl held, pressing Shift carries the
  // Ctrl flag and would be taken as the key.
  if (flags == 0 || isModifierKey(key->key()) || !code) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Claimed, so no menu or shortcut of the window takes the press first.
    event->accept();
    return true;
  }
  // The press is swallowed; the change follows on the next turn.
  QMetaObject::invokeMethod(
      this,
      [this, flags, code = *code] {
        // The recording may have ended since the press was queued, by hiding the button or by an
        // earlier queued press; this one is then dropped.
        if (!recording_) return;
        flags_ = flags;
        code_ = code;
        // Comes after the fields are set, so the label drawn here shows the new shortcut, and
        // onRecordingChanged(false) runs before onRecorded.
        stopRecording();
        if (onRecorded) onRecorded(flags, code);
      },
      Qt::QueuedConnection);
  return true;
}

void ShortcutRecorderButton::hideEvent(QHideEvent* event) {
  stopRecording();
  QPushButton::hideEvent(event);
}

void ShortcutRecorderButton::render() {
  const QString label = recording_ ? recordingText : shortcutLabel(flags_, code_);
  setText(label);
  setAccessibleName(label);
  const QColor accent = palette().color(QPalette::Highlight);
  // Each arg fills the lowest placeholder left: an accent of 10, 20, 30 gives rgba(10,20,30,0.12).
  const QString background =
      recording_ ? QStringLiteral("rgba(%1,%2,%3,0.12)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
                 : palette().color(QPalette::Button).name();
  setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; background: %1; border-radius: 5px;"
                               " border: 1px solid rgba(128,128,128,0.3); }")
                    .arg(background));
}
