// The settings window on its own Xvfb server under openbox, played like a
// person through XTEST: the wheel over the "Left tile" picker and the volume
// slider scrolls the page and changes neither setting until the control has
// the focus; a window minimised, covered by another window or left on
// another workspace comes back, mapped and active, from "All settings ›"
// (the notification it posts) and from a later start of Tovik (the running
// one's reopen), whose start-up notification from a launcher is then ended.
// Leaves screenshots under the build folder.

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <memory>

#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "CheckOutcome.h"
#include "AppState.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"
#include "ScreenGrab.h"
#include "StartupNotices.h"
#include "SettingsView.h"
#include "WindowManagerProcess.h"
#include "XTestPerson.h"
#include "XcbSupport.h"
#include "XvfbServer.h"

namespace {

std::string display;
constexpr uint8_t escapeKey = 9;  // on the server's default keymap

// The person's own view of the server: what is mapped and what is active.
class Screen {
 public:
  Screen() : c_(xcb_connect(display.c_str(), nullptr)), root_(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root) {}
  ~Screen() { xcb_disconnect(c_); }

  StartupNotices startupNotices{display};

  uint32_t rootCardinal(const char* name) const { return cardinalOf(root_, name); }
  uint32_t cardinalOf(xcb_window_t w, const char* name) const {
    const xcb_atom_t property = internXcbAtom(c_, name);
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr)};
    if (!reply || xcb_get_property_value_length(reply.p) < 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
  }
  bool viewable(xcb_window_t w) const {
    Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr)};
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  bool active(xcb_window_t w) const { return rootCardinal("_NET_ACTIVE_WINDOW") == w; }

  // What a task bar or pager asks of the window manager.
  void ask(xcb_window_t w, const char* type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = internXcbAtom(c_, type);
    int i = 0;
    for (uint32_t v : data) m.data.data32[i++] = v;
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }
  void minimise(xcb_window_t w) { ask(w, "WM_CHANGE_STATE", {3 /* IconicState */}); }
  void switchToWorkspace(uint32_t n) { ask(root_, "_NET_CURRENT_DESKTOP", {n, XCB_CURRENT_TIME}); }
  // Another application's window, mapped in front and given the focus.
  xcb_window_t openOtherWindow() {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 1200, 900, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }
  void close(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
  }
  QImage grab(const QRect& r) { return grabScreen(c_, root_, r); }

 private:
  xcb_connection_t* const c_;
  const xcb_window_t root_;
};

void saveShot(Screen& screen, QWidget* window, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR "/settings");
  QDir().mkpath(dir);
  screen.grab(window->frameGeometry().adjusted(-4, -4, 4, 4)).save(dir + u'/' + name);
}

template <typename W>
W* named(QWidget* window, const QString& name) {
  for (W* w : window->findChildren<W*>())
    if (w->accessibleName() == name) return w;
  return nullptr;
}

class SettingsWindowOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    services.state = &AppState::shared();
    services.notifications = &notifications;
    delegate = std::make_unique<AppDelegate>(services);
    // As at launch: the island's "All settings ›" posts this.
    token = notifications.addObserver(NotificationName::openFullSettings,
                                      [this](const Notification&) { delegate->openSettings(); });
    person.moveTo(QPointF(1700, 1000));
    delegate->openSettings();
    window = delegate->settingsWindow();
    ASSERT_TRUE(window);
    id = static_cast<xcb_window_t>(window->winId());
    ASSERT_TRUE(waitUntil([&] { return screen.viewable(id) && screen.active(id); }, 10));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }, 10));
  }
  void TearDown() override { notifications.removeObserver(token); }

  bool broughtBack() {
    return waitUntil(
        [&] {
          return screen.viewable(id) && screen.active(id) && QApplication::activeWindow() == window &&
                 !window->isMinimized();
        },
        10);
  }

  NotificationCenter notifications;
  AppDelegate::Services services;
  std::unique_ptr<AppDelegate> delegate;
  NotificationCenter::Token token{};
  XTestPerson person{display};
  Screen screen;
  QWidget* window = nullptr;
  xcb_window_t id = 0;
};

TEST_F(SettingsWindowOnX11, TheWheelScrollsThePageAndChangesASettingOnlyWithTheFocus) {
  AppState& state = AppState::shared();
  auto* view = window->findChild<SettingsView*>();
  ASSERT_TRUE(view);
  QScrollBar* page = view->verticalScrollBar();
  auto* picker = named<QComboBox>(window, QStringLiteral("Left tile"));
  auto* slider = named<QSlider>(window, QStringLiteral("Volume"));
  ASSERT_TRUE(picker && slider);
  const HomeWidget tile = state.homeTile1();
  const double volume = state.soundVolume();
  const auto centre = [](QWidget* w) { return QPointF(w->mapToGlobal(w->rect().center())); };

  // Over the picker at the top: three notches down move the page only.
  page->setValue(0);
  drainEvents();
  person.moveTo(centre(picker));
  person.wheel(3);
  EXPECT_TRUE(waitUntil([&] { return page->value() > 0; })) << "the page did not scroll";
  EXPECT_EQ(state.homeTile1(), tile);
  EXPECT_EQ(picker->currentText(), QStringLiteral("Clock"));

  // Over the slider in the middle of the page: one notch up, then down.
  view->ensureWidgetVisible(slider, 0, 120);
  drainEvents();
  person.moveTo(centre(slider));
  int before = page->value();
  person.wheel(-1);
  EXPECT_TRUE(waitUntil([&] { return page->value() < before; })) << "the page did not scroll";
  before = page->value();
  person.moveTo(centre(slider));
  person.wheel(1);
  EXPECT_TRUE(waitUntil([&] { return page->value() > before; })) << "the page did not scroll";
  EXPECT_EQ(state.soundVolume(), volume);
  saveShot(screen, window, QStringLiteral("settings-xvfb-wheel-scrolled.png"));

  // Clicked, the picker has the focus (its list closed again): now the
  // wheel is the picker's, and the page stays.
  page->setValue(0);
  drainEvents();
  person.click(centre(picker));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
  person.chord({}, escapeKey);
  ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget() && picker->hasFocus(); }));
  person.moveTo(centre(picker));
  person.wheel(1);
  EXPECT_TRUE(waitUntil([&] { return state.homeTile1() != tile; })) << "the focused picker took no wheel";
  EXPECT_EQ(page->value(), 0);
  state.homeTile1.set(tile);
}

TEST_F(SettingsWindowOnX11, OutOfSightItComesBackFromAllSettingsAndFromALaterStart) {
  std::vector<xcb_window_t> others;
  const struct {
    const char* name;
    std::function<void(Screen&, xcb_window_t)> hide;
    std::function<bool(Screen&, xcb_window_t)> hidden;
  } ways[] = {
      {"minimised", [](Screen& s, xcb_window_t w) { s.minimise(w); },
       [](Screen& s, xcb_window_t w) { return !s.viewable(w); }},
      {"behind another window", [&](Screen& s, xcb_window_t) { others.push_back(s.openOtherWindow()); },
       [](Screen& s, xcb_window_t w) { return !s.active(w); }},
      {"on another workspace",
       [](Screen& s, xcb_window_t) { s.switchToWorkspace(s.rootCardinal("_NET_CURRENT_DESKTOP") == 0 ? 1 : 0); },
       [](Screen& s, xcb_window_t w) { return !s.viewable(w); }},
  };
  const struct {
    const char* name;
    std::function<void()> ask;
  } paths[] = {
      {"All settings", [this] { notifications.post(NotificationName::openFullSettings); }},
      {"a later start", [this] { delegate->reopen(); }},
      // Started from a launcher that shows a busy pointer until the start
      // is over: the running Tovik ends it.
      {"a later start with a start-up id", [this] { delegate->reopen("tovik-check-launch"); }},
  };
  for (const auto& way : ways) {
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(way.name) + ", then " + path.name);
      way.hide(screen, id);
      ASSERT_TRUE(waitUntil([&] { return way.hidden(screen, id); }, 10));
      drainEvents();
      path.ask();
      EXPECT_TRUE(broughtBack());
      // Qt's own activation request, held until the window was mapped
      // again, may still wait in its connection's buffer: a round trip
      // there makes the window manager take it before the next way out of
      // sight, which it would otherwise undo.
      drainEvents();
      xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
      std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
      EXPECT_EQ(delegate->settingsWindow(), window);  // the same window, not a second one
      if (std::string(path.name).ends_with("start-up id"))
        EXPECT_TRUE(waitUntil([&] { return screen.startupNotices.ended("tovik-check-launch"); }));
    }
  }
  saveShot(screen, window, QStringLiteral("settings-xvfb-brought-back.png"));
  for (xcb_window_t w : others) screen.close(w);
}

}  // namespace

int main(int argc, char** argv) {
  // The preferences and everything the panes keep live in a private home.
  QTemporaryDir home;
  ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("settings window", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  display = x->display();
  const auto wm = WindowManagerProcess::startForCheck("openbox", "settings window", exitCode);
  if (exitCode != 0) return exitCode;
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
