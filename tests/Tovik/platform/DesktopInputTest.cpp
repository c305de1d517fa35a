// Key codes, modifier flags and scroll samples as the island reads them.

#include <gtest/gtest.h>

#include <QInputDevice>
#include <QWheelEvent>

#include "HeadlessDesktopInput.h"
#include "QtTestSupport.h"
#include "ScrollSample.h"
#include "VirtualKey.h"

namespace VK = VirtualKey;

// Each row is one key in three numberings. The evdev code is checked in both directions, the Qt
// key in one.
TEST(VirtualKey, PositionsMapBothWays) {
  struct Case {
    uint16_t code;
    uint32_t evdev;
    int qt;
  };
  // Code 0 is a real key, A, so zero cannot be used to mean "no key".
  const Case cases[] = {
      {VK::escape, 1, Qt::Key_Escape},   {VK::space, 57, Qt::Key_Space},      {VK::digit1, 2, Qt::Key_1},
      {VK::digit4, 5, Qt::Key_4},        {VK::leftArrow, 105, Qt::Key_Left}, {VK::rightArrow, 106, Qt::Key_Right},
      {VK::letterN, 49, Qt::Key_N},      {0, 30, Qt::Key_A},                 {122, 59, Qt::Key_F1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VK::fromEvdev(c.evdev), c.code) << c.code;
    EXPECT_EQ(VK::toEvdev(c.code), c.evdev) << c.code;
    EXPECT_EQ(VK::fromQtKey(c.qt), c.code) << c.code;
  }
  // Unknown input gives an empty result instead of some default key.
  EXPECT_FALSE(VK::fromEvdev(0));
  EXPECT_FALSE(VK::toEvdev(10));  // no key at that position
  // An exclamation mark is a character typed with another key, usually with Shift, so it names no
  // position of its own.
  EXPECT_FALSE(VK::fromQtKey(Qt::Key_Exclam));
}

TEST(VirtualKey, ModifierFlags) {
  // Qt's Meta, the Super key here, plays the part of command, and Control stays control. Swapping
  // the two would move every shortcut to another key.
  EXPECT_EQ(VK::flagsFromQt(Qt::ShiftModifier | Qt::MetaModifier), VK::shiftFlag | VK::commandFlag);
  EXPECT_EQ(VK::flagsFromQt(Qt::ControlModifier | Qt::AltModifier), VK::controlFlag | VK::optionFlag);
  // X11: Shift 1, Lock 2, Control 4, Mod1 8 (Alt), Mod2 16 (Num Lock), Mod4 64 (Super).
  EXPECT_EQ(VK::flagsFromX11State(1 | 2 | 16 | 64), VK::shiftFlag | VK::capsLockFlag | VK::commandFlag);
  // Caps Lock is dropped on the way back, leaving Super and Shift, 64 + 1 = 65. A shortcut
  // registered with the lock bit would match only while Caps Lock is on.
  EXPECT_EQ(VK::x11StateFromFlags(VK::commandFlag | VK::shiftFlag | VK::capsLockFlag), 64 | 1);
  // The mask takes out Caps Lock in the same way, so two of the three flags remain.
  EXPECT_EQ((VK::commandFlag | VK::shiftFlag | VK::capsLockFlag) & VK::hotKeyFlagsMask, 0x120000u);
}

TEST(ScrollSample, WheelEventsInTheFingersDirection) {
  testApplication();
  // A touchpad with natural scrolling, fingers moving down: positive pixels.
  QWheelEvent natural(QPointF(), QPointF(), QPoint(0, 12), QPoint(0, 96), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, true);
  bool phased = false;
  // The second argument is optional and reports whether the device sends phases.
  ScrollSample s = ScrollSample::fromWheelEvent(natural, &phased);
  // Where pixels are given they are used as they are, and the angle of 96 is ignored.
  EXPECT_EQ(s.dy, 12);
  EXPECT_TRUE(s.precise);
  EXPECT_TRUE(phased);
  // The same fingers with the traditional direction report the other sign.
  QWheelEvent traditional(QPointF(), QPointF(), QPoint(0, -12), QPoint(0, -96), Qt::NoButton, Qt::NoModifier,
                          Qt::ScrollUpdate, false);
  // The event's inverted flag is what tells the two apart: when it is false the sign is turned, so
  // -12 becomes 12 and the same finger movement gives the same sample.
  EXPECT_EQ(ScrollSample::fromWheelEvent(traditional).dy, 12);
  // A mouse wheel: whole steps, no pixels, not precise.
  QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  // phased still holds true from the touchpad, so the check below also shows that the call writes
  // false and does not leave the old value.
  s = ScrollSample::fromWheelEvent(wheel, &phased);
  EXPECT_FALSE(s.precise);
  // An angle of 120 is one step of a wheel. -120 with the traditional direction is turned to plus
  // one step, worth pointsPerStep.
  EXPECT_EQ(s.dy, ScrollSample::pointsPerStep);
  EXPECT_FALSE(phased);
  // Fractions of a step, as touchpads send them on X11.
  QWheelEvent fractions(QPointF(), QPointF(), QPoint(), QPoint(0, -36), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
  // 36 is not a multiple of 120, which marks the source as finer than a wheel even though it sends
  // no pixels.
  EXPECT_TRUE(ScrollSample::fromWheelEvent(fractions).precise);
  // The first and last events of a gesture may carry no distance at all, so they have to be
  // recognised by their phase alone.
  QWheelEvent begin(QPointF(), QPointF(), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollBegin, true);
  EXPECT_TRUE(ScrollSample::fromWheelEvent(begin).began);
  QWheelEvent end(QPointF(), QPointF(), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, true);
  EXPECT_TRUE(ScrollSample::fromWheelEvent(end).ended);
  QWheelEvent momentum(QPointF(), QPointF(), QPoint(0, 3), QPoint(0, 24), Qt::NoButton, Qt::NoModifier,
                       Qt::ScrollMomentum, true);
  EXPECT_TRUE(ScrollSample::fromWheelEvent(momentum).momentum);
}

TEST(ScrollSample, APauseBeginsANewGestureWhereNoPhasesAreReported) {
  ScrollPhaseTracker tracker;
  ScrollSample s;
  tracker.apply(s, 10.0);
  EXPECT_TRUE(s.began);
  // Cleared so that the mark left by the first sample cannot be mistaken for one set by the
  // second.
  s = {};
  tracker.apply(s, 10.2);
  EXPECT_FALSE(s.began);
  tracker.apply(s, 10.45);
  EXPECT_FALSE(s.began);
  tracker.apply(s, 10.8);
  EXPECT_TRUE(s.began);
}

// The handlers run inside the calls that play the events, so the counts can be read straight away
// without an event loop.
TEST(HeadlessDesktopInput, PlaysOtherApplicationsEvents) {
  HeadlessDesktopInput input;
  std::vector<uint16_t> keys;
  int downs = 0, ups = 0;
  input.onKeyDown = [&](const DesktopInput::KeyPress& k) { keys.push_back(k.keyCode); };
  input.onMouseDown = [&](DesktopInput::Button, QPointF) { ++downs; };
  input.onLeftMouseUp = [&] { ++ups; };
  input.keyDown(VK::escape);
  input.mouseDown(DesktopInput::Button::left, QPointF(1, 2));
  input.leftMouseUp();
  EXPECT_EQ(keys, std::vector<uint16_t>{VK::escape});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  // Moving needs no handler: the position is kept and read back on request.
  input.movePointer(QPointF(5, 6));
  EXPECT_EQ(input.pointer().position, QPointF(5, 6));
  // True means the shortcut was accepted, and the same key can then be read back from the input.
  EXPECT_TRUE(input.setHotKey(DesktopInput::KeyPress{VK::letterN, VK::commandFlag}));
  EXPECT_EQ(input.hotKey()->keyCode, VK::letterN);
}
