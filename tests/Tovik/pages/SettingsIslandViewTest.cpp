// The compact settings page: its controls found and pressed by their
// accessible names write the store; sound off dims and freezes the slider;
// a stored value the controls do not offer draws in bounds, lights nothing
// and is not rewritten.

#include <gtest/gtest.h>

#include "NotificationName.h"
#include "PageTestSupport.h"
#include "SettingsIslandView.h"

namespace {

// Works on the page alone, without an island around it: presses use the page's own coordinates,
// and time is the number `h.now`, which moves only when a test changes it. State, defaults and
// notifications are real objects in the harness, so a test can follow a press from the control to
// the stored value.
class SettingsPage : public ::testing::Test {
 protected:
  explicit SettingsPage(CodexJSON::Object stored = {}) : h(std::move(stored)) { make(); }
  // Kept apart from the constructor because a fatal assertion returns from its function, which a
  // constructor does not allow.
  void make() {
    page = h.make(IslandView::settings);
    view = dynamic_cast<SettingsIslandView*>(page.get());
    ASSERT_NE(view, nullptr);
  }
  // Returns a copy made at the time of the call. Its value does not follow later changes, so look
  // the control up again after a click. A missing one fails the test and gives an empty control.
  IslandPage::Control find(QAccessible::Role role, const QString& name) {
    auto c = control(*page, role, name);
    EXPECT_TRUE(c) << name.toStdString();
    return c.value_or(IslandPage::Control{});
  }

  // Must stay above `page`: the page works with the harness's state and clock, and members are
  // destroyed from the last to the first.
  PageHarness h;
  std::unique_ptr<IslandPage> page;
  SettingsIslandView* view = nullptr;
};

}  // namespace

TEST_F(SettingsPage, ControlsArePublishedWithTheirVisibleTexts) {
  std::vector<std::pair<QAccessible::Role, QString>> got;
  for (const auto& c : page->controls()) {
    got.emplace_back(c.role, c.name);
    EXPECT_TRUE(QRectF(QPointF(0, 0), page->size()).contains(c.rect)) << c.name.toStdString();
  }
  const std::vector<std::pair<QAccessible::Role, QString>> expected{
      {QAccessible::Slider, "Sound"},     {QAccessible::CheckBox, "Sound"},   {QAccessible::RadioButton, "10s"},
      {QAccessible::RadioButton, "15s"}, {QAccessible::RadioButton, "30s"}, {QAccessible::RadioButton, "60s"},
      {QAccessible::Button, "All settings"}};
  // Compares the order as well as the contents, so moving a control in the published list fails
  // here.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(find(QAccessible::RadioButton, "15s").value, "on");  // the default delay
}

TEST_F(SettingsPage, ClicksWriteTheStoreWhichSavesThem) {
  click(*page, find(QAccessible::CheckBox, "Sound"), h.now);
  EXPECT_FALSE(h.state.soundEnabled());
  EXPECT_EQ(h.defaults.value("soundEnabled").boolValue(), false);
  click(*page, find(QAccessible::CheckBox, "Sound"), h.now);
  EXPECT_TRUE(h.state.soundEnabled());

  click(*page, find(QAccessible::RadioButton, "30s"), h.now);
  EXPECT_EQ(h.state.autoCloseInterval(), 30);
  EXPECT_EQ(h.defaults.value("autoCloseInterval").numberValue(), 30);
  EXPECT_EQ(find(QAccessible::RadioButton, "30s").value, "on");

  // The accessible action does the same as a click.
  find(QAccessible::RadioButton, "60s").action();
  EXPECT_EQ(h.state.autoCloseInterval(), 60);

  int opened = 0;
  h.notifications.addObserver(NotificationName::openFullSettings, [&](const Notification& n) {
    // The request carries no object; observers learn only that the full settings are wanted.
    EXPECT_FALSE(n.object.isValid());
    ++opened;
  });
  click(*page, find(QAccessible::Button, "All settings"), h.now);
  EXPECT_EQ(opened, 1);
}

TEST_F(SettingsPage, AButtonActsOnlyWhenReleasedOverIt) {
  const auto sw = find(QAccessible::CheckBox, "Sound");
  ASSERT_TRUE(page->press(sw.rect.center(), h.now));
  // 40 points lower is off the switch, so the press is dropped and sound stays on.
  page->release(sw.rect.center() + QPointF(0, 40), h.now);
  EXPECT_TRUE(h.state.soundEnabled());
  // Nothing at all between the controls.
  EXPECT_FALSE(page->press(QPointF(60, 54), h.now));
  EXPECT_FALSE(page->takesPress(QPointF(60, 54)));
}

TEST_F(SettingsPage, SliderFollowsAPressAndADragAndWritesTheBoundsPastItsEnds) {
  const QRectF track = find(QAccessible::Slider, "Sound").rect;
  const double y = track.center().y();
  // A press on the track moves the value there at once.
  ASSERT_TRUE(page->press(QPointF(track.left() + 48, y), h.now));
  EXPECT_NEAR(h.state.soundVolume(), 0.1, 1e-9);
  // Only the horizontal position counts during a drag: 30 points below the track the value still
  // follows, and left of the start it stops at 0.
  page->drag(QPointF(track.left() - 50, y + 30), h.now);
  EXPECT_EQ(h.state.soundVolume(), 0);
  page->drag(QPointF(track.right() + 80, y), h.now);
  EXPECT_EQ(h.state.soundVolume(), 0.2);
  page->release(QPointF(track.right() + 80, y), h.now);
  EXPECT_EQ(h.defaults.value("soundVolume").numberValue(), 0.2);
  // After the release a drag writes nothing.
  page->drag(QPointF(track.left() + 48, y), h.now);
  EXPECT_EQ(h.state.soundVolume(), 0.2);
}

TEST_F(SettingsPage, WithSoundOffTheSliderIsDimAndStillButTheSwitchWorks) {
  h.state.soundEnabled.set(false);
  // At the upper bound the fill covers the whole track, so the pixel read below, 20 points left of
  // the middle, is certain to lie inside it.
  h.state.soundVolume.set(0.2);
  const QRectF track = find(QAccessible::Slider, "Sound").rect;
  EXPECT_FALSE(page->takesPress(track.center()));
  EXPECT_FALSE(page->press(QPointF(track.left() + 10, track.center().y()), h.now));
  // The press was refused, so this drag has no slider to move.
  page->drag(QPointF(track.left() + 10, track.center().y()), h.now);
  EXPECT_EQ(h.state.soundVolume(), 0.2);

  // Drawn at 35 %: the fill is far darker than with sound on.
  h.now += 5;
  const QImage off = render(*page, h.now);
  const QPoint fill = track.center().toPoint() + QPoint(-20, 0);
  h.state.soundEnabled.set(true);
  h.now += 5;
  const QImage on = render(*page, h.now);
  // At 35 % over black, a full red of 255 falls to about 89. That is between the limits of 50 and
  // 110 for the dimmed fill and far below the 200 expected with sound on.
  EXPECT_GT(qRed(on.pixel(fill)), 200);
  EXPECT_LT(qRed(off.pixel(fill)), 110);
  EXPECT_GT(qRed(off.pixel(fill)), 50);

  click(*page, find(QAccessible::CheckBox, "Sound"), h.now);
  EXPECT_FALSE(h.state.soundEnabled());
  // This second click is the one made while sound is off, where the slider is frozen but the
  // switch must still answer.
  click(*page, find(QAccessible::CheckBox, "Sound"), h.now);
  EXPECT_TRUE(h.state.soundEnabled());
}

TEST_F(SettingsPage, SwitchAndChipSpringAndAskForFramesUntilSettled) {
  EXPECT_FALSE(page->nextRedraw(h.now));
  int changes = 0;
  page->onChange = [&](const QRectF&) { ++changes; };
  h.state.soundEnabled.set(false);
  EXPECT_EQ(changes, 1);
  // While something moves, the page asks for a frame at the very time it was asked about. At rest
  // it returns nothing, so no more frames are drawn. Times are passed in here, and `h.now` itself
  // does not move.
  EXPECT_EQ(page->nextRedraw(h.now + 0.05), h.now + 0.05);
  EXPECT_FALSE(page->nextRedraw(h.now + 3));
  h.state.autoCloseInterval.set(60);
  EXPECT_TRUE(page->nextRedraw(h.now + 0.05));
}

class StoredOddValues : public SettingsPage {
 protected:
  // The values go in through the constructor because the state is built from the defaults together
  // with the harness; set later, they would not count as loaded from storage.
  StoredOddValues() : SettingsPage({{"soundVolume", CodexJSON(0.5)}, {"autoCloseInterval", CodexJSON(45.0)}}) {}
};

TEST_F(StoredOddValues, DrawInBoundsLightNoChoiceAndAreNotRewritten) {
  EXPECT_EQ(h.state.soundVolume(), 0.5);
  EXPECT_EQ(h.state.autoCloseInterval(), 45);
  for (const auto& c : page->controls()) {
    if (c.role == QAccessible::RadioButton) {
      EXPECT_TRUE(c.value.isEmpty()) << c.name.toStdString();
    }
  }

  const QImage image = render(*page, h.now);
  const QRectF track = find(QAccessible::Slider, "Sound").rect;
  const QRectF sw = find(QAccessible::CheckBox, "Sound").rect;
  // Nothing lit between the slider's end and the switch.
  EXPECT_FALSE(anyBright(image, QRectF(track.right() + 1, track.top(), sw.left() - track.right() - 2, track.height())
                                    .toAlignedRect()));
  // Every choice's label grey: nothing as bright as the selected text.
  const QRectF seg = find(QAccessible::RadioButton, "10s").rect.united(find(QAccessible::RadioButton, "60s").rect);
  for (int x = int(seg.left()); x < int(seg.right()); ++x)
    for (int y = int(seg.top()); y < int(seg.bottom()); ++y) ASSERT_LT(qRed(image.pixel(x, y)), 200) << x << "," << y;

  // Neither loading nor drawing may pull the stored values to the nearest offered ones.
  EXPECT_EQ(h.defaults.value("soundVolume").numberValue(), 0.5);
  EXPECT_EQ(h.defaults.value("autoCloseInterval").numberValue(), 45);
  // Until the user moves them.
  click(*page, find(QAccessible::RadioButton, "10s"), h.now);
  EXPECT_EQ(h.defaults.value("autoCloseInterval").numberValue(), 10);
}
