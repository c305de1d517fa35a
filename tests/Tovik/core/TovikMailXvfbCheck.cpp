// The mail page in the real program, as a new user meets it: Tovik runs on
// its own Xvfb under openbox with a temporary home; a file is dragged from
// another application onto the island through XTEST; "Send by email" on the
// file card opens the mail page, whose To field takes the address typed
// through XTEST without a click, half a second after the click and sooner,
// and an address, Return and a subject typed 0.2 s after it go to To and
// Subject;
// the mascot sits left of the rows; "Cancel" and "Send by email" again bring
// the page back empty; a second start of the program meanwhile leaves the
// page and what was typed. Then, on the overview the island opens on under
// the pointer (never the active window), the shelf tile's file shows its
// whole name as its tooltip. Everything is read back from the screen.
//
// The island lets go when a person is done, with and without a window
// manager (argument "openbox" or "none"; "2x" draws Tovik at twice the
// scale): a file dragged straight onto the resting island and let go there
// without a last move lands on the shelf; the keys typed at once after Cancel
// on its mail page and after a sent mail go to the window that had them. A
// drag that passes over the island and is let go beyond it leaves no card
// inviting the drop, and the island closes as after any leave; a window
// raised over the resting island goes below it again.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "BotPlacement.h"
#include "CapsuleButton.h"
#include "HomeGridView.h"
#include "HomeTile.h"
#include "IslandConst.h"
#include "IslandContentView.h"
#include "IslandHeader.h"
#include "MonotonicClock.h"
#include "PageTexts.h"
#include "QtTestSupport.h"
#include "RunningTovik.h"
#include "ShownToolTips.h"
#include "XcbSupport.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;
std::string windowManager;  // empty: none
// Tovik's device pixels per point; the screen is 1920 × 1080 device pixels.
int scale = 1;
constexpr int screenWidth = 1920;
int islandLeft = (screenWidth - int(IslandConst::expandedWidth)) / 2;  // in points

// X11 key codes on the server's evdev key map.
constexpr uint8_t shiftKey = 50, digit2Key = 11, kKey = 45, eKey = 26, pKey = 33, mKey = 58, dotKey = 60, iKey = 31,
                  oKey = 32, hKey = 43, lKey = 46, returnKey = 36;

void pause(double seconds) {
  const double end = MonotonicClock::now() + seconds;
  while (MonotonicClock::now() < end) QThread::msleep(10);
}

void save(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  image.save(dir + "/tovik-mail-" + name + ".png");
}

// The person's hand and keyboard: a client of its own playing XTEST input.
struct Hand {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~Hand() { xcb_disconnect(c); }
  void moveTo(QPoint at) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
    XTestKeys::sync(c);
  }
  void button(bool down) { XTestKeys::fake(c, root, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1); }
  void tap(uint8_t key) { XTestKeys::chord(c, root, {}, key); }
  void click(QPoint at) {
    moveTo(at + QPoint(-4, 0));
    pause(0.06);
    moveTo(at);
    pause(0.06);
    button(true);
    pause(0.06);
    button(false);
  }
  // "keep@me.io", key by key.
  void typeAddress() {
    for (uint8_t key : {kKey, eKey, eKey, pKey}) XTestKeys::chord(c, root, {}, key);
    XTestKeys::chord(c, root, {shiftKey}, digit2Key);
    for (uint8_t key : {mKey, eKey, dotKey, iKey, oKey}) XTestKeys::chord(c, root, {}, key);
  }
  // Return, then "hello".
  void typeReturnAndSubject() {
    XTestKeys::chord(c, root, {}, returnKey);
    typeHello();
  }
  void typeHello() {
    for (uint8_t key : {hKey, eKey, lKey, lKey, oKey}) XTestKeys::chord(c, root, {}, key);
  }
};

// What the drag program printed of the keys typed into it after `from`
// characters of its output.
std::string keysSince(const tovikprocess::Process& program, size_t from) {
  const std::string out = program.out();
  std::string keys;
  for (size_t at = out.find("key ", from); at != std::string::npos && at + 4 < out.size(); at = out.find("key ", at + 1))
    keys += out[at + 4];
  return keys;
}

// The open island's page frame on the screen.
QRect pageOnScreen(IslandView view) {
  const double top = IslandContentView::topPadding + IslandHeader::height;
  const double height = IslandConst::viewLayout(view).height - top - IslandContentView::bottomPadding;
  const QRectF page(islandLeft + IslandContentView::pagePadding, top,
                    IslandConst::expandedWidth - 2 * IslandContentView::pagePadding, height);
  return QRectF(page.topLeft() * scale, page.size() * scale).toAlignedRect();
}

int count(const QImage& image, const std::function<bool(QRgb)>& wanted) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += wanted(image.pixel(x, y));
  return n;
}
bool light(QRgb p) { return qGray(p) > 200; }
// The drop card's confirmation green (its frame, title and arrow while it
// invites a drop).
bool confirmationGreen(QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 25; }

// The rightmost column of `image` holding light pixels (typed text), -1
// when none does.
int lightEnd(const QImage& image) {
  for (int x = image.width() - 1; x >= 0; --x)
    for (int y = 0; y < image.height(); ++y)
      if (light(image.pixel(x, y))) return x;
  return -1;
}

// The light capsule in `area` (the file card's "Send by email", the mail
// page's "Send"): the columns and rows mostly filled with light pixels.
std::optional<QRect> lightCapsule(RunningTovik& tovik, const QRect& area) {
  const QImage image = tovik.grab(area);
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < image.width(); ++x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += light(image.pixel(x, y));
    if (n >= 14) {
      if (left < 0) left = x;
      right = x;
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) n += light(image.pixel(x, y));
    if (n >= 40) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (left < 0 || top < 0) return std::nullopt;
  return QRect(area.left() + left, area.top() + top, right - left + 1, bottom - top + 1);
}

// Where the file card's buttons lie: the right half of its page.
QRect fileCardButtons() {
  const QRect choose = pageOnScreen(IslandView::choose);
  return QRect(choose.center().x(), choose.top(), choose.right() - choose.center().x(), choose.height());
}

// The file card's "Send by email": a light capsule of its own size. Before
// the card comes, the mascot runs along the drop's track beside its
// progress bar, light shapes of other sizes.
std::optional<QRect> sendByEmailOnTheCard(RunningTovik& tovik) {
  const QSizeF size = PrimaryButton(PageTexts::Shelf::sendByEmail, std::nullopt, {}).size() * scale;
  const auto capsule = lightCapsule(tovik, fileCardButtons());
  const bool sized = capsule && std::abs(capsule->width() - size.width()) <= 6 * scale &&
                     std::abs(capsule->height() - size.height()) <= 6 * scale;
  return sized ? capsule : std::nullopt;
}

// Slot 1 or 2 of the overview, on the screen.
QRect tileOnScreen(int slot) {
  const QRect page = pageOnScreen(IslandView::overview);
  const double padding = HomeGridView::leadingPadding * scale, spacing = HomeGridView::spacing * scale;
  const double width = (page.width() - padding - spacing) / 2;
  return QRectF(page.left() + padding + (slot - 1) * (width + spacing), page.top(), width, page.height()).toRect();
}

// The To field's line, right of its label, and Subject's below it.
QRect toField() {
  const QRect page = pageOnScreen(IslandView::mail);
  return QRect(page.left() + 160, page.top() + 40, 220, 26);
}
QRect subjectField() { return toField().translated(0, 31); }

// What `read` gives once it has stayed the same for a fifth of a second
// (the island has settled), or its last reading after ten seconds.
template <typename T>
T settled(const std::function<T()>& read) {
  T last = read();
  double since = MonotonicClock::now();
  waitUntil([&] {
    T now = read();
    if (!(now == last)) since = MonotonicClock::now();
    last = std::move(now);
    return MonotonicClock::now() - since > 0.2;
  }, 10);
  return last;
}

// The open island's body, below the resting island's edge, is dark.
bool islandShowsOpen(RunningTovik& tovik) {
  return qGray(tovik.grab(QRect((islandLeft + 30) * scale, 90 * scale, 1, 1)).pixel(0, 0)) < 64;
}

// Another program's plain white window, mapped on the user's connection.
struct OtherWindow {
  OtherWindow(RunningTovik& tovik, const QRect& frame) : c(tovik.connection()), id(xcb_generate_id(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(frame.x()), int16_t(frame.y()),
                      uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &screen->white_pixel);
    xcb_map_window(c, id);
    XTestKeys::sync(c);
  }
  ~OtherWindow() {
    xcb_destroy_window(c, id);
    XTestKeys::sync(c);
  }
  // As a program that is activated raises itself (`xdotool windowraise`).
  void raise() const {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    XTestKeys::sync(c);
  }
  bool viewable() const {
    const Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)};
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  xcb_connection_t* c;
  xcb_window_t id;
};

// The home's mail program, as xdg-email finds it: it notes the message it
// was handed in the returned file and, as a real one coming up, takes two
// seconds before xdg-email returns.
QString installSlowMailProgram(RunningTovik& tovik) {
  const QDir home(QString::fromStdString(tovik.home().path().string()));
  const QString program = home.filePath("mail-program"), sent = home.filePath("mail-sent");
  home.mkpath(".local/share/applications");
  home.mkpath("config");
  const auto write = [](const QString& path, const QString& text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.toUtf8());
  };
  write(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nsleep 2\n").arg(sent));
  QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  write(home.filePath(".local/share/applications/tovik-test-mail.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Mail\nExec=%1 %u\nMimeType=x-scheme-handler/mailto;\n")
            .arg(program));
  write(home.filePath("config/mimeapps.list"),
        QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=tovik-test-mail.desktop\n"));
  return sent;
}

// The launch greeting opens the island and closes it again.
void greeted(RunningTovik& tovik) {
  ASSERT_TRUE(waitUntil([&] { return islandShowsOpen(tovik); }, 30)) << "the greeting never came";
  ASSERT_TRUE(waitUntil([&] { return !islandShowsOpen(tovik); }, 30)) << "the greeting never ended";
}

// Another application, drawn at 1x whatever Tovik's scale, ready to drag
// `path` (if any) and taking the keyboard.
tovikprocess::Process& startDragSource(RunningTovik& tovik, Hand& hand, const QString& path) {
  std::vector<std::string> args{"QT_SCALE_FACTOR=1", TOVIK_DRAG_SOURCE};
  if (!path.isEmpty()) args.push_back(path.toStdString());
  tovikprocess::Process& source = tovik.start("/usr/bin/env", args);
  // Up and taking the keyboard once a key typed reaches it.
  EXPECT_TRUE(waitUntil([&] {
    hand.tap(kKey);
    return waitUntil([&] { return source.out().find("key k") != std::string::npos; }, 0.5);
  }, 20)) << "the drag program never came up " << source.err();
  return source;
}

// Once it has handed the dropped file over, the drag program ends: after a
// drag let go without a last move, it may hold on to the pointer under some
// window managers.
void endAfterTheDrop(tovikprocess::Process& source) {
  EXPECT_TRUE(waitUntil([&] { return source.out().find("copy") != std::string::npos; }, 10)) << source.out();
  source.signal(SIGTERM);
  source.exitStatus(10);
}

// The drag goes straight up from the drag program onto the resting island
// and rests there until the island opens for it; the button comes up there
// without a last move (a mouse held still, a finger lifted from a touchpad).
void dragStraightOntoTheIsland(RunningTovik& tovik, Hand& hand) {
  hand.moveTo({960, 600});
  hand.button(true);
  for (int y = 580; y >= 20; y -= 40) {
    hand.moveTo({960, y});
    pause(0.03);  // a brisk hand
  }
  const bool opened = waitUntil([&] { return islandShowsOpen(tovik); }, 15);
  hand.button(false);
  ASSERT_TRUE(opened) << "the island never took the drag";
}

}  // namespace

TEST(TovikMailOnX11, TypedKeysReachToWithoutAClickTheMascotShowsAndCancelEmptiesThePage) {
  QTemporaryDir sources;
  // Far longer than a tile: the tile shortens it, its tooltip shows it whole.
  const QString name = QStringLiteral("quarterly-report-for-the-board-of-directors-final.txt");
  const QString path = sources.filePath(name);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("three");
  }
  RunningTovik tovik(display, QJsonObject{{"homeTile1", "clock"}, {"homeTile2", "shelf"}});
  ASSERT_TRUE(tovik.ready());
  Hand hand;
  hand.moveTo({960, 700});
  tovikprocess::Process& app = tovik.start(TOVIK_APP);
  ASSERT_TRUE(app.started());
  const auto islandOpen = [&] { return islandShowsOpen(tovik); };
  ASSERT_NO_FATAL_FAILURE(greeted(tovik));

  // Another application drags the file onto the island and lets go there.
  tovikprocess::Process& source = startDragSource(tovik, hand, path);
  ASSERT_NO_FATAL_FAILURE(dragStraightOntoTheIsland(tovik, hand));

  // The file card comes once the file is saved; its light capsule is
  // "Send by email".
  const QRect cardButtons = fileCardButtons();
  const auto fileCardButton = [&] { return sendByEmailOnTheCard(tovik); };
  std::optional<QRect> sendByEmail;
  ASSERT_TRUE(waitUntil([&] { return (sendByEmail = fileCardButton()).has_value(); }, 40))
      << "no file card";
  endAfterTheDrop(source);
  tovik.settled(cardButtons, 1);  // come in, with the mascot gone by
  sendByEmail = fileCardButton();
  ASSERT_TRUE(sendByEmail);
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "file-card");
  hand.click(sendByEmail->center());

  const QRect mail = pageOnScreen(IslandView::mail);
  const QRect footer(mail.center().x(), mail.top() + 120, mail.right() - mail.center().x(), mail.bottom() - mail.top() - 120);
  // Typed text is light; the placeholder and an empty field are dim.
  // (The file card's name lies there too.)
  const auto typedInTo = [&] { return !fileCardButton() && count(tovik.grab(toField()), light) >= 60; };
  // Typed `after` seconds after the click, once the page has asked for
  // the keyboard (0.25 s after it came), before the form has settled.
  const auto typeAndWait = [&](double after, const std::string& when) {
    pause(after);
    hand.typeAddress();
    EXPECT_TRUE(waitUntil(typedInTo, 5)) << "the typed address never reached To " << when;
  };
  typeAndWait(0.5, "half a second after the click");
  pause(0.5);
  const QImage typed = tovik.grab(toField());
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "typed");

  // The desktop entry clicked again meanwhile: the later start ends, and
  // the island stays on this page with what was typed.
  tovikprocess::Process& again = tovik.start(TOVIK_APP);
  EXPECT_EQ(again.exitStatus(), 0) << again.err();
  pause(1);
  EXPECT_TRUE(waitUntil([&] { return tovik.grab(toField()) == typed; }, 5)) << "a second start lost what was typed";
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "after-second-start");

  // The mascot, 46 points across, 54 points from the island's left.
  const BotPlacement::Placement bot =
      BotPlacement::place(IslandMode::expanded, IslandView::mail, IslandConst::viewLayout(IslandView::mail).height);
  const QImage mascot = tovik.grab(QRect(int(islandLeft + bot.x) - 16, int(bot.y) - 16, 32, 32));
  EXPECT_GT(count(mascot, [](QRgb p) { return qGray(p) > 96; }), 32 * 32 / 8) << "no mascot left of the rows";

  // "Cancel" sits left of "Send", which a valid address lights up.
  const auto send = lightCapsule(tovik, footer);
  ASSERT_TRUE(send) << "no Send button";
  const QSizeF cancelSize = SecondaryButton(PageTexts::Mail::cancel, std::nullopt, {}).size();
  hand.click(QPoint(int(send->left() - 8 - cancelSize.width() / 2), send->center().y()));
  ASSERT_TRUE(waitUntil([&] { return fileCardButton().has_value(); }, 10)) << "Cancel did not lead back";
  tovik.settled(cardButtons);
  sendByEmail = fileCardButton();
  ASSERT_TRUE(sendByEmail);
  hand.click(sendByEmail->center());
  ASSERT_TRUE(waitUntil([&] { return !fileCardButton(); }, 10)) << "\"Send by email\" did not open the page again";
  tovik.settled(footer);
  EXPECT_FALSE(typedInTo()) << "To is not empty after Cancel";
  hand.click(QPoint(int(send->left() - 8 - cancelSize.width() / 2), send->center().y()));
  ASSERT_TRUE(waitUntil([&] { return fileCardButton().has_value(); }, 10)) << "Cancel did not lead back";
  tovik.settled(cardButtons);
  hand.click(sendByEmail->center());
  typeAndWait(0.3, "0.3 s after the click");
  // All of it, as the first time (the caret blinks: the same picture comes).
  EXPECT_TRUE(waitUntil([&] { return tovik.grab(toField()) == typed; }, 5)) << "To reads otherwise after Cancel";
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "again");

  // The address, Return and a subject typed 0.2 s after the click: To holds
  // the address alone (its text ends where it did), Return moved on to
  // Subject, and "hello" took the place of the file's long name.
  hand.click(QPoint(int(send->left() - 8 - cancelSize.width() / 2), send->center().y()));
  ASSERT_TRUE(waitUntil([&] { return fileCardButton().has_value(); }, 10)) << "Cancel did not lead back";
  tovik.settled(cardButtons);
  hand.click(sendByEmail->center());
  pause(0.2);
  hand.typeAddress();
  hand.typeReturnAndSubject();
  const int addressEnd = lightEnd(typed);
  ASSERT_GT(addressEnd, 40);
  const auto subjectTyped = [&] {
    const int end = lightEnd(tovik.grab(subjectField()));
    return end > 10 && end < 60;
  };
  EXPECT_TRUE(waitUntil([&] { return !fileCardButton() && subjectTyped(); }, 5)) << "Subject does not read \"hello\"";
  EXPECT_NEAR(lightEnd(tovik.grab(toField())), addressEnd, 3) << "To holds more or less than the address";
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "early-return");

  // The island closes once the pointer has left it, and opens on the
  // overview under it, without the keyboard.
  hand.click(QPoint(int(send->left() - 8 - cancelSize.width() / 2), send->center().y()));
  ASSERT_TRUE(waitUntil([&] { return fileCardButton().has_value(); }, 10)) << "Cancel did not lead back";
  hand.moveTo({960, 700});
  ASSERT_TRUE(waitUntil([&] { return !islandOpen(); }, 30)) << "the island did not close";
  // The pointer rests on the notch, moving a little as a hand does.
  int wiggle = 0;
  ASSERT_TRUE(waitUntil([&] {
    hand.moveTo({958 + (++wiggle % 2) * 4, 6});
    pause(0.1);
    // Below the mascot, which sits on the overview where the check above looks.
    return qGray(tovik.grab(QRect(islandLeft + 30, 150, 1, 1)).pixel(0, 0)) < 64;
  }, 30)) << "the island did not open on hover";
  // It opens on the file card again: the first tab leads home.
  const QImage fileCard = tovik.grab(tileOnScreen(2));
  hand.click(QPoint(islandLeft + 28, 24));
  ASSERT_TRUE(waitUntil([&] { return tovik.grab(tileOnScreen(2)) != fileCard; }, 10)) << "the first tab did not lead home";
  tovik.settled(tileOnScreen(2));
  // The file's cell at the bottom of the shelf tile, its only one.
  const QRectF content = HomeTile::contentRect(tileOnScreen(2), HomeWidget::shelf);
  const QPoint onTheFile(int(content.center().x()), int(content.bottom() - 30));
  hand.moveTo(onTheFile + QPoint(-3, 0));
  pause(0.1);
  hand.moveTo(onTheFile);
  pause(0.3);
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "overview");
  std::vector<QRect> tips;
  EXPECT_TRUE(waitUntil([&] { return !(tips = shownToolTips(display)).empty(); }, 6)) << "no tooltip on the shelf tile";
  if (!tips.empty()) {
    save(tovik.grab(tips.front().adjusted(-4, -4, 4, 4)), "shelf-tooltip");
    EXPECT_TRUE(holdsWhole(tips.front(), name)) << "not the whole name";
  }
  hand.moveTo({960, 700});
  EXPECT_TRUE(waitUntil([&] { return shownToolTips(display).empty(); }, 5)) << "the tooltip stayed after the pointer left";
  EXPECT_TRUE(app.running()) << app.err();
}

// The real program at the scale of the run, past its greeting, with the
// home tiles clock and shelf; the pointer far below the island.
class TovikLetsGo : public ::testing::Test {
 protected:
  // `defaults` adds to the home tiles' preferences.
  void startTovik(const QJsonObject& defaults = {}) {
    ASSERT_TRUE(tovik.ready());
    QJsonObject all{{"homeTile1", "clock"}, {"homeTile2", "shelf"}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it) all.insert(it.key(), it.value());
    std::ofstream(tovik.home().defaults()) << QJsonDocument(all).toJson().toStdString();
    if (scale != 1) tovik.home().addEnvironment("QT_SCALE_FACTOR=" + std::to_string(scale));
    hand.moveTo({960, 700});
    app = &tovik.start(TOVIK_APP);
    ASSERT_TRUE(app->started());
    ASSERT_NO_FATAL_FAILURE(greeted(tovik));
  }
  void TearDown() override {
    if (app) EXPECT_TRUE(app->running()) << app->err();
  }

  RunningTovik tovik{display, QJsonObject{{"homeTile1", "clock"}, {"homeTile2", "shelf"}}};
  Hand hand;
  tovikprocess::Process* app = nullptr;
};

// A file dragged straight onto the resting island and let go there without
// a last move lands on the shelf; its card's "Send by email" and then
// "Cancel": the keys typed next reach the drag program, which had them.
TEST_F(TovikLetsGo, AFileLetGoWithoutALastMoveLandsOnTheShelfAndCancelGivesTheKeysBack) {
  QTemporaryDir sources;
  const QString name = QStringLiteral("straight.txt");
  const QByteArray bytes("dropped without a last move");
  {
    QFile f(sources.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  ASSERT_NO_FATAL_FAILURE(startTovik());
  // Another program's window, mapped later over the island's place, stays
  // below the resting island.
  const OtherWindow later(tovik, QRect(300, 0, 1320, 400));
  ASSERT_TRUE(waitUntil([&] { return later.viewable(); }, 10));
  EXPECT_TRUE(waitUntil([&] { return qGray(tovik.grab(QRect(960, 8 * scale, 1, 1)).pixel(0, 0)) < 64; }, 10))
      << "a window mapped later covers the island";
  tovikprocess::Process& source = startDragSource(tovik, hand, sources.filePath(name));
  ASSERT_NO_FATAL_FAILURE(dragStraightOntoTheIsland(tovik, hand));
  QFile copy(QDir(QString::fromStdString(tovik.home().path().string())).filePath(".local/share/Tovik/inbox/" + name));
  EXPECT_TRUE(waitUntil([&] { return copy.exists() && copy.size() == bytes.size(); }, 30)) << "not on the shelf";
  endAfterTheDrop(source);
  if (scale != 1) return;  // the mail page's places below are read at 1x

  const QString sentMail = installSlowMailProgram(tovik);
  // The person goes back to typing in another window.
  tovikprocess::Process& editor = startDragSource(tovik, hand, {});

  // The file card's "Send by email", then the mail page's "Cancel".
  std::optional<QRect> sendByEmail;
  const auto fileCardButton = [&] { return (sendByEmail = sendByEmailOnTheCard(tovik)).has_value(); };
  ASSERT_TRUE(waitUntil(fileCardButton, 40)) << "no file card";
  hand.click(sendByEmail->center());
  // An address typed lights "Send" up; "Cancel" sits left of it.
  ASSERT_TRUE(waitUntil([&] { return !fileCardButton(); }, 10)) << "no mail page";
  hand.typeAddress();
  const QRect mail = pageOnScreen(IslandView::mail);
  const QRect footer(mail.center().x(), mail.top() + 120, mail.right() - mail.center().x(), mail.bottom() - mail.top() - 120);
  std::optional<QRect> send;
  ASSERT_TRUE(waitUntil([&] {
    return (send = settled<std::optional<QRect>>([&] { return lightCapsule(tovik, footer); })).has_value();
  }, 10)) << "no mail page";
  const QSizeF cancelSize = SecondaryButton(PageTexts::Mail::cancel, std::nullopt, {}).size();
  hand.click(QPoint(int(send->left() - 8 - cancelSize.width() / 2), send->center().y()));
  const bool cancelled = waitUntil(fileCardButton, 10);
  save(tovik.grab(QRect(islandLeft, 0, int(IslandConst::expandedWidth), 260)), "after-cancel");
  ASSERT_TRUE(cancelled) << "Cancel did not lead back";
  // Typed at once (a person's 0.2 s after the click), every key counts.
  size_t before = editor.out().size();
  pause(0.2);
  hand.typeHello();
  EXPECT_TRUE(waitUntil([&] { return keysSince(editor, before) == "hello"; }, 5))
      << "of \"hello\" typed after Cancel, the window that had the keys got \"" << keysSince(editor, before) << '"';

  // Sent this time: the address, Return on to Subject and the message,
  // Return there sends. The mail program takes its time to come up; what is
  // typed meanwhile goes to the window that had the keys.
  ASSERT_TRUE(waitUntil(fileCardButton, 10)) << "no file card";
  hand.click(sendByEmail->center());
  ASSERT_TRUE(waitUntil([&] { return !fileCardButton(); }, 10)) << "no mail page";
  hand.typeAddress();
  pause(0.5);  // a person's pace, past the page's taking of the keyboard
  for (int i = 0; i < 3; ++i) hand.tap(returnKey);
  before = editor.out().size();
  pause(0.2);
  hand.typeHello();
  EXPECT_TRUE(waitUntil([&] { return QFile(sentMail).size() > 0; }, 10)) << "the mail never reached the mail program";
  EXPECT_TRUE(waitUntil([&] { return keysSince(editor, before) == "hello"; }, 5))
      << "of \"hello\" typed after the mail was sent, the window that had the keys got \""
      << keysSince(editor, before) << '"';
}

// A drag from another program glides onto the resting island (which opens
// inviting the drop), on along the top and away, and is let go far from it:
// nothing is dropped, the card stops inviting at once, and the island closes
// as after any leave of its page (the auto-close delay, five seconds here).
TEST_F(TovikLetsGo, ADragPassingOverTheIslandAndLetGoBeyondItLeavesNoCard) {
  QTemporaryDir sources;
  const QString name = QStringLiteral("passing.txt");
  {
    QFile f(sources.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("only passing by");
  }
  ASSERT_NO_FATAL_FAILURE(startTovik({{"autoCloseInterval", 5}}));
  tovikprocess::Process& source = startDragSource(tovik, hand, sources.filePath(name));
  const QRect card = pageOnScreen(IslandView::upload);
  const auto invites = [&] { return count(tovik.grab(card), confirmationGreen) > 40 * scale; };
  hand.moveTo({960, 600});
  hand.button(true);
  for (int y = 580; y >= 20; y -= 40) {
    hand.moveTo({960, y});
    pause(0.03);
  }
  const bool invited = waitUntil(invites, 15);
  save(tovik.grab(QRect(islandLeft * scale, 0, int(IslandConst::expandedWidth) * scale, 260 * scale)), "passing-over");
  if (!invited) hand.button(false);
  ASSERT_TRUE(invited) << "the island never invited the drop";
  for (int x = 1000; x <= 1800; x += 40) {
    hand.moveTo({x, 20});
    pause(0.03);
  }
  for (int y = 60; y <= 700; y += 40) {
    hand.moveTo({1800, y});
    pause(0.03);
  }
  hand.button(false);
  const double released = MonotonicClock::now();
  EXPECT_TRUE(waitUntil([&] { return !invites(); }, 1)) << "the card still invites the drop a second after the drag ended";
  save(tovik.grab(QRect(islandLeft * scale, 0, int(IslandConst::expandedWidth) * scale, 260 * scale)), "passed-by");
  EXPECT_TRUE(waitUntil([&] { return source.out().find("none") != std::string::npos; }, 10))
      << "the drag did not end without a drop: " << source.out();
  EXPECT_TRUE(waitUntil([&] { return !islandShowsOpen(tovik); }, released + 5 + 3 - MonotonicClock::now()))
      << "the island did not close as after a leave";
  EXPECT_FALSE(QFile::exists(
      QDir(QString::fromStdString(tovik.home().path().string())).filePath(".local/share/Tovik/inbox/" + name)))
      << "the file was dropped";
}

// Another program's window raised over the resting island, as a program
// that is activated raises itself: the island is on top again at once.
TEST_F(TovikLetsGo, AWindowRaisedOverTheRestingIslandGoesBelowIt) {
  ASSERT_NO_FATAL_FAILURE(startTovik());
  const OtherWindow other(tovik, QRect(300, 0, 1320, 400));
  ASSERT_TRUE(waitUntil([&] { return other.viewable(); }, 10));
  const auto islandOnTop = [&] { return qGray(tovik.grab(QRect(960, 8 * scale, 1, 1)).pixel(0, 0)) < 64; };
  ASSERT_TRUE(waitUntil(islandOnTop, 10)) << "a window mapped later covers the island";
  for (int time = 1; time <= 3; ++time) {
    other.raise();
    EXPECT_TRUE(waitUntil(islandOnTop, 1)) << "the window raised covers the island, time " << time;
  }
}

int main(int argc, char** argv) {
  // The window manager ("openbox" or "none") and the scale ("2x") come
  // before gtest's own arguments.
  for (; argc > 1 && argv[1][0] != '-'; --argc, ++argv) {
    if (std::strcmp(argv[1], "2x") == 0) scale = 2;
    else if (std::strcmp(argv[1], "none") != 0) windowManager = argv[1];
  }
  islandLeft = (screenWidth / scale - int(IslandConst::expandedWidth)) / 2;
  return runChecksOnOwnXvfb("real mail page", display, argc, argv, windowManager);
}
