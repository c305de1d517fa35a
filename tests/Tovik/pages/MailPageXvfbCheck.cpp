// The mail page in the real island window on its own Xvfb server, under a
// window manager (argument "openbox") or none, played like a person through
// XTEST: "Send by email" on the file card opens the page, keys typed then
// land in the To field without a click, the mascot sits left of the rows,
// and after "Cancel" and "Send by email" again the fields start empty.
// Leaves screenshots under the build folder.

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "AppState.h"
#include "BotPlacement.h"
#include "CheckOutcome.h"
#include "IslandConst.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "MonotonicClock.h"
#include "NotificationCenter.h"
#include "PageTexts.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "UserDefaults.h"
#include "WindowManagerProcess.h"
#include "XTestPerson.h"
#include "XvfbServer.h"

namespace {

std::string display;
std::string windowManager;  // empty: none

// X11 key codes on the server's evdev key map.
constexpr uint8_t shiftKey = 50, digit2Key = 11, kKey = 45, eKey = 26, pKey = 33, mKey = 58, dotKey = 60, iKey = 31,
                  oKey = 32, hKey = 43, lKey = 46, returnKey = 36;

// "keep@me.io", key by key.
void typeAddress(XTestPerson& person) {
  for (uint8_t key : {kKey, eKey, eKey, pKey}) person.chord({}, key);
  person.chord({shiftKey}, digit2Key);
  for (uint8_t key : {mKey, eKey, dotKey, iKey, oKey}) person.chord({}, key);
}

QString suffix() { return QString::fromStdString(windowManager.empty() ? "bare" : windowManager); }

// The page's field named so (its accessible name), once the page is on screen.
template <typename Field>
Field* field(IslandPanel* panel, const QString& name) {
  for (Field* f : panel->findChildren<Field*>())
    if (f->accessibleName() == name && f->isVisible()) return f;
  return nullptr;
}

// Pixels of the mascot's light body and face in a square around its centre:
// the card alone is near black there.
int lightPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) > 96;
  return n;
}

}  // namespace

TEST(MailPageOnX11, TypedKeysReachToWithoutAClickAndTheFieldsStartEmpty) {
  QTemporaryDir files;
  const QString path = files.filePath("report.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("three");
  }
  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  state.droppedFile.set(DroppedFile{QUrl::fromLocalFile(path), "report.txt"});
  NotificationCenter& screens = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(screens);
  NotificationCenter workspace;
  NotificationCenter notifications;
  IslandWindowController island(&IslandWindowController::displaySnapshots, screens, workspace, state,
                                QtScheduler::shared(), notifications);
  XTestPerson person(display);
  person.moveTo(QPointF(960, 700));
  island.showWindow();
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));

  // The pointer opens the island; the file card is the page a drop leads to.
  person.moveTo(QPointF(960, 12));
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
  state.view.set(IslandView::choose);
  IslandRootView* view = island.rootView();
  const auto controlAt = [&](const QString& name) -> std::optional<QPointF> {
    for (const IslandPage::Control& c : view->pageControls())
      if (c.name == name) return QPointF(view->mapToGlobal(c.rect.center()));
    return std::nullopt;
  };
  const auto openMail = [&] {
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return view->isSettled() && controlAt(PageTexts::Shelf::sendByEmail); }));
    person.click(*controlAt(PageTexts::Shelf::sendByEmail));
    ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::mail; }));
    ASSERT_TRUE(waitUntil([&] { return field<QLineEdit>(panel, PageTexts::Mail::to) != nullptr; }));
  };

  openMail();
  QLineEdit* to = field<QLineEdit>(panel, PageTexts::Mail::to);
  // Typing starts without a click once the page has asked for the keyboard.
  ASSERT_TRUE(waitUntil([&] { return to->hasFocus(); })) << "To never took the keyboard";
  typeAddress(person);
  ASSERT_TRUE(waitUntil([&] { return to->text() == "keep@me.io"; })) << "To reads \"" << to->text().toStdString() << '"';
  EXPECT_EQ(field<QLineEdit>(panel, PageTexts::Mail::subject)->text(), "report.txt");
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  saveScreen("mail-xvfb-typed-" + suffix() + ".png");

  // The mascot, 46 points across, sits 54 points from the island's left.
  const BotPlacement::Placement bot =
      BotPlacement::place(IslandMode::expanded, IslandView::mail, IslandConst::viewLayout(IslandView::mail).height);
  EXPECT_EQ(bot.x, 54);
  EXPECT_EQ(bot.diameter, 46);
  const QPointF islandLeftTop = panel->mapToGlobal(panel->currentIslandFrame(panel->notchWidth, panel->notchHeight).topLeft());
  const QPoint centre = (islandLeftTop + QPointF(bot.x, bot.y)).toPoint();
  const QImage mascot = QGuiApplication::primaryScreen()->grabWindow(0, centre.x() - 16, centre.y() - 16, 32, 32).toImage();
  EXPECT_GT(lightPixels(mascot), 32 * 32 / 8) << "no mascot left of the rows";

  // Cancel drops what was typed; the page comes back empty.
  QWidget* cancel = nullptr;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (w->accessibleName() == PageTexts::Mail::cancel && w->isVisible()) cancel = w;
  ASSERT_TRUE(cancel);
  person.click(cancel->mapToGlobal(cancel->rect().center()));
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::choose; }));
  openMail();
  to = field<QLineEdit>(panel, PageTexts::Mail::to);
  EXPECT_EQ(to->text(), "") << "what was typed before Cancel came back";
  EXPECT_EQ(field<QPlainTextEdit>(panel, PageTexts::Mail::message)->toPlainText(), "");
  ASSERT_TRUE(waitUntil([&] { return to->hasFocus(); })) << "To never took the keyboard the second time";
  typeAddress(person);
  ASSERT_TRUE(waitUntil([&] { return to->text() == "keep@me.io"; })) << "To reads \"" << to->text().toStdString() << '"';
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  saveScreen("mail-xvfb-again-" + suffix() + ".png");

  // An address, Return and a subject typed 0.2 s after "Send by email",
  // before the page has the keyboard: Return moves on to Subject, which
  // the word after it replaces, as when typed later.
  person.click(cancel->mapToGlobal(cancel->rect().center()));
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::choose; }));
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return view->isSettled() && controlAt(PageTexts::Shelf::sendByEmail); }));
  person.click(*controlAt(PageTexts::Shelf::sendByEmail));  // returns once the release is taken
  const double released = MonotonicClock::now();
  waitUntil([&] { return MonotonicClock::now() - released >= 0.2; });
  typeAddress(person);
  person.chord({}, returnKey);
  for (uint8_t key : {hKey, eKey, lKey, lKey, oKey}) person.chord({}, key);
  ASSERT_TRUE(waitUntil([&] { return field<QLineEdit>(panel, PageTexts::Mail::subject) != nullptr; }));
  QLineEdit* subject = field<QLineEdit>(panel, PageTexts::Mail::subject);
  to = field<QLineEdit>(panel, PageTexts::Mail::to);
  EXPECT_TRUE(waitUntil([&] { return subject->text() == "hello"; }))
      << "Subject reads \"" << subject->text().toStdString() << '"';
  EXPECT_EQ(to->text(), "keep@me.io");
  EXPECT_TRUE(subject->hasFocus());
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  saveScreen("mail-xvfb-early-return-" + suffix() + ".png");
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "openbox") == 0) windowManager = "openbox";
  // The shelf and the settings live in a private home.
  QTemporaryDir home;
  ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("mail page", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  display = x->display();
  const auto wm = WindowManagerProcess::startForCheck(windowManager, "mail page", exitCode);
  if (exitCode != 0) return exitCode;
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
