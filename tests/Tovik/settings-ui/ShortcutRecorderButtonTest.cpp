/*
 * Exercises the recorder button by itself, inside a small window with a text field that holds the
 * focus. Keys are sent to the field, which shows whether the button lets a press through or takes
 * it, while the two callbacks log the recording state and the captured shortcut.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "ShortcutRecorderButton.h"

TEST(ShortcutRecorderButton, LabelSpellsModifiersInOneOrderThenTheKey) {
  // Flags are bits that add up: 0x120000 is 0x20000 for Shift plus 0x100000 for Super, and
  // 0x1E0000 holds all four modifiers. Code 0 is the letter A, so zero must not be treated as "no
  // key".
  struct Case {
    uint64_t flags;
    uint16_t code;
    const char* label;
  } cases[] = {
      {0x120000, 45, "Shift+Super+N"},
      {0x1E0000, 0, "Ctrl+Alt+Shift+Super+A"},
      {0xC0000, 35, "Ctrl+Alt+·"},  // the P key has no name
      {0x100000, 49, "Super+Space"},
      {0x40000, 50, "Ctrl+`"},
      {0x80000, 122, "Alt+·"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortcutRecorderButton::shortcutLabel(c.flags, c.code), QString::fromUtf8(c.label)) << c.label;
}

struct RecorderFixture {
  QApplication& app = testApplication();  // before any widget
  QWidget window;
  QLineEdit* field = new QLineEdit(&window);
  // The window is the parent and deletes both children, so these pointers need no cleanup.
  ShortcutRecorderButton* button = new ShortcutRecorderButton(0x120000, 45, &window);
  std::vector<bool> changes;
  std::vector<std::pair<uint64_t, uint16_t>> recorded;

  RecorderFixture() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(button);
    button->onRecordingChanged = [this](bool on) { changes.push_back(on); };
    button->onRecorded = [this](uint64_t flags, uint16_t code) { recorded.emplace_back(flags, code); };
    window.show();
    field->setFocus();
    drainEvents();
  }
};

TEST(ShortcutRecorderButton, PressesWithoutAModifierPassOnAndTheFirstWithOneIsTaken) {
  RecorderFixture f;
  f.button->click();
  f.button->click();  // a second click while waiting changes nothing
  EXPECT_EQ(f.changes, std::vector<bool>{true});
  EXPECT_EQ(f.button->text(), "Press keys…");
  QTest::keyClicks(f.field, QStringLiteral("ab"));
  QTest::keyClick(f.field, Qt::Key_Escape);
  QTest::keyPress(f.field, Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone ends nothing
  drainEvents();
  EXPECT_EQ(f.field->text(), "ab");
  EXPECT_TRUE(f.button->isRecording());

  // The keypad flag is no part of a shortcut and must be dropped: the result is 0xC0000, Ctrl and
  // Alt alone.
  QTest::keyClick(f.field, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_TRUE(waitUntil([&] { return !f.button->isRecording(); }));
  EXPECT_EQ(f.field->text(), "ab");  // swallowed
  EXPECT_EQ(f.recorded, (std::vector<std::pair<uint64_t, uint16_t>>{{0xC0000, 35}}));
  EXPECT_EQ(f.button->text(), "Ctrl+Alt+·");
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  // Idle again: keys with modifiers reach their widget.
  QTest::keyClick(f.field, Qt::Key_A, Qt::ShiftModifier);
  drainEvents();
  EXPECT_EQ(f.recorded.size(), 1u);
}

TEST(ShortcutRecorderButton, ClosingTheWindowEndsARecording) {
  RecorderFixture f;
  f.button->click();
  f.window.hide();
  // Checked without waiting, so hiding must end the recording at once.
  EXPECT_FALSE(f.button->isRecording());
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  f.window.show();
  QTest::keyClick(f.field, Qt::Key_N, Qt::ShiftModifier | Qt::MetaModifier);
  drainEvents();
  // A recording that survived the hide would have captured this press. The label could not reveal
  // it, since the keys match the shortcut already set.
  EXPECT_TRUE(f.recorded.empty());
  EXPECT_EQ(f.button->text(), "Shift+Super+N");
}
