/*
 * Drives the permission, privacy, Codex connection and weather panes as shown widgets over models
 * fed from local variables, in-memory stores and captured callbacks. A test calls
 * testApplication() before it builds a pane, then changes a Published value or clicks a button and
 * reads the outcome from the visible labels and buttons. Widgets are looked up by accessible name,
 * so renaming one breaks these tests as well as screen readers. Completions handed out by a pane's
 * model are kept and called later by the test, which holds the waiting state still long enough to
 * check it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ClipboardHistory.h"
#include "CodexConnectionSettings.h"
#include "ManualScheduler.h"
#include "Pasteboard.h"
#include "PermissionSettings.h"
#include "PrivacySettings.h"
#include "QtTestSupport.h"
#include "TeleprompterModel.h"
#include "UserDefaults.h"
#include "WeatherSettings.h"
#include "WeatherStore.h"

namespace {

// The shown widget of that name, else a hidden one (a replaced block may
// wait for its deletion).
template <typename W = QWidget>
W* named(const QWidget& root, const QString& name) {
  // The first hidden match is kept as a fallback while the search goes on for a visible one. Null
  // therefore means that no such widget exists at all, which some tests check on purpose.
  W* hidden = nullptr;
  for (W* widget : root.findChildren<W*>()) {
    if (widget->accessibleName() != name) continue;
    if (widget->isVisible()) return widget;
    hidden = hidden ? hidden : widget;
  }
  return hidden;
}

// False both for a missing widget and for a hidden one. Qt counts a widget as visible only when
// its ancestors are shown too, so the pane has to be shown before this can be true.
template <typename W>
bool shown(const QWidget& root, const QString& name) {
  W* widget = named<W>(root, name);
  return widget && widget->isVisible();
}

// The icon itself can't be compared, so its label's accessible name stands for it. The result is
// empty when no such label is visible.
QString symbolOf(const QWidget& pane) {
  for (QLabel* label : pane.findChildren<QLabel*>(QStringLiteral("projectSymbol")))
    if (label->isVisible()) return label->accessibleName();
  return {};
}

// Compares the whole text of a label, not a part of it: "Revision 1" does not match a label
// reading "Revision 12", and two sentences joined in one label match neither.
bool showsText(const QWidget& root, const QString& text) {
  for (QLabel* label : root.findChildren<QLabel*>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

}  // namespace

TEST(PermissionSettings, RowsShowTheStatusAllowOnlyWhenSomethingIsLeftToAsk) {
  testApplication();
  using Status = PermissionAccess::Status;
  // The status functions below capture these by reference. Assigning to one changes what the next
  // read returns but notifies nobody, so the pane shows the new value only after something makes
  // it read again.
  Status mediaKeys = Status::allowed, calendar = Status::notRequested, focus = Status::restricted;
  int requests = 0;
  PermissionAccess::Completion answer;
  // The second argument is the request function. It is empty here and for dnd, so only the
  // calendar has anything to ask with.
  PermissionAccess keys([&] { return mediaKeys; }, {}, [] {}, [] {});
  PermissionAccess cal([&] { return calendar; },
                       [&](PermissionAccess::Completion done) {
                         ++requests;
                         answer = std::move(done);
                       },
                       [] {}, [] {});
  PermissionAccess dnd([&] { return focus; }, {}, [] {}, [] {});
  keys.enabled = cal.enabled = dnd.enabled = true;
  Published<bool> keysOn{false}, calendarOn{true};
  using Page = DesktopSettingsPage::Page;
  std::vector<Page> opened;
  PermissionSettings::Services services;
  // The fourth field points to the feature's own switch. Do Not Disturb has none, so its row shows
  // the status without regard to a switch.
  services.rows = {{"Media keys", "", &keys, &keysOn, Page::keyboard},
                   {"Calendar", "", &cal, &calendarOn, Page::onlineAccounts},
                   {"Do Not Disturb", "", &dnd, nullptr, Page::notifications}};
  services.hasSettingsPage = [](Page page) { return page != Page::notifications; };
  services.openSettingsPage = [&](Page page) { opened.push_back(page); };
  PermissionSettings pane(std::move(services));
  pane.show();  // showing reads every status
  drainEvents();

  // The status is already allowed, yet the row reports the switch: a feature that is off takes
  // precedence until keysOn is set below.
  EXPECT_TRUE(showsText(pane, "Feature off"));  // media keys switched off
  EXPECT_FALSE(shown<QPushButton>(pane, "Allow Media keys"));
  EXPECT_TRUE(showsText(pane, "Not requested"));
  EXPECT_TRUE(shown<QPushButton>(pane, "Allow Calendar"));
  // Where the desktop cannot report it, the row says so rather than
  // pointing at a policy that does not exist.
  EXPECT_TRUE(showsText(pane, "Not available on this desktop"));
  EXPECT_FALSE(showsText(pane, "Restricted"));
  EXPECT_FALSE(shown<QPushButton>(pane, "Allow Do Not Disturb"));
  EXPECT_FALSE(shown<QPushButton>(pane, "Open Do Not Disturb settings"));  // no page on this desktop
  named<QPushButton>(pane, "Open Media keys settings")->click();
  EXPECT_EQ(opened, std::vector<Page>{Page::keyboard});

  // No events are drained between the change and the check, so the row must update within set()
  // itself.
  keysOn.set(true);
  EXPECT_TRUE(showsText(pane, "Allowed"));
  // The accessible name stays the same while the button's text changes to "Waiting…", so one
  // pointer serves for all the checks that follow.
  auto* allow = named<QPushButton>(pane, "Allow Calendar");
  allow->click();
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(allow->text(), "Waiting…");
  EXPECT_FALSE(allow->isEnabled());
  // The completion carries no result, so the pane can learn the outcome only from the status
  // function. The status must therefore change before answer() is called.
  calendar = Status::allowed;
  answer();
  EXPECT_FALSE(allow->isVisible());
}

TEST(PrivacySettings, ClearButtonsFollowTheirModelsAndTheScriptAsksFirst) {
  testApplication();
  MemoryUserDefaults defaults;
  MemoryPasteboard pasteboard;
  ManualScheduler scheduler;
  Published<bool> enabled{true};
  ClipboardHistory history({&pasteboard, [] { return ClipboardHistory::FrontApplication{}; }, &scheduler,
                            [] { return QDateTime::currentDateTime(); }, [&] { return enabled(); }});
  TeleprompterModel prompter(defaults);
  PrivacySettings pane(enabled, history, prompter);
  pane.show();
  drainEvents();
  auto* clearHistory = named<QPushButton>(pane, "Clear clipboard history");
  auto* clearScript = named<QPushButton>(pane, "Clear saved script…");
  ASSERT_TRUE(clearHistory && clearScript);
  EXPECT_FALSE(clearHistory->isEnabled());
  EXPECT_FALSE(clearScript->isEnabled());

  // The copy comes after start() and is picked up by an explicit poll(), so the test doesn't wait
  // for a timer.
  history.start();
  pasteboard.setString(QStringLiteral("copied"));
  history.poll();
  EXPECT_TRUE(clearHistory->isEnabled());
  clearHistory->click();
  EXPECT_TRUE(history.items().isEmpty());
  EXPECT_FALSE(clearHistory->isEnabled());

  prompter.setScript(QStringLiteral("Hello"));
  ASSERT_TRUE(clearScript->isEnabled());
  // The click returns while the question is still open, so the pane must not block in a nested
  // event loop; otherwise the next line would never run.
  clearScript->click();
  ASSERT_NE(pane.confirmation(), nullptr);
  EXPECT_EQ(pane.confirmation()->text(), "Clear saved script?");
  pane.confirmation()->reject();  // Cancel
  drainEvents();
  EXPECT_EQ(prompter.script()(), "Hello");
  // After Cancel the script is still there and the button must ask again, rather than remember the
  // earlier answer.
  clearScript->click();
  ASSERT_NE(pane.confirmation(), nullptr);
  // Searched inside the message box rather than the pane, since the pane has its own button with a
  // similar name.
  named<QPushButton>(*pane.confirmation(), "Clear script")->click();
  drainEvents();
  EXPECT_TRUE(prompter.script()().isEmpty());
  EXPECT_FALSE(clearScript->isEnabled());
}

TEST(CodexConnectionSettings, ShowsTheConnectedProjectAndItsSessions) {
  testApplication();
  Published<CodexSnapshot> snapshot;
  int chooses = 0, disconnects = 0;
  // The callbacks are matched by position: the first chooses a project, the second disconnects it.
  CodexConnectionSettings pane(snapshot, {[&] { ++chooses; }, [&] { ++disconnects; }}, nullptr);
  pane.show();
  drainEvents();
  named<QPushButton>(pane, "Connect workspace…")->click();
  EXPECT_EQ(chooses, 1);

  CodexSnapshot connected;
  // The trailing slash is deliberate input: the pane has to show "shop", where taking the text
  // after the last slash would give an empty name.
  connected.connectedProject = "/home/me/shop/";
  snapshot.set(connected);
  drainEvents();
  EXPECT_TRUE(showsText(pane, "shop"));
  EXPECT_EQ(symbolOf(pane), "clock");
  // Without sessions the details button must not exist even as a hidden widget, hence the null
  // check. The connect button may stay behind hidden, so it is checked with shown() instead.
  EXPECT_EQ(named<QToolButton>(pane, "Session details"), nullptr);
  EXPECT_FALSE(shown<QPushButton>(pane, "Connect workspace…"));

  CodexRoot idle, working;
  idle.id = "s1", idle.phase = "Disconnected", idle.model = "gpt-5";
  working.id = "s2", working.phase = "Working", working.model = "gpt-5", working.revision = 7;
  // A session that is only disconnected doesn't count as activity, so the symbol stays the clock.
  // Adding one working session beside it below is enough to turn it into the checkmark.
  connected.roots = {idle};
  connected.message = "Disconnected. Configuration cleanup needs review: x";
  snapshot.set(connected);
  drainEvents();
  EXPECT_EQ(symbolOf(pane), "clock");
  EXPECT_TRUE(showsText(pane, "Disconnected. Configuration cleanup needs review: x"));
  connected.roots = {idle, working};
  connected.message.reset();
  snapshot.set(connected);
  drainEvents();
  EXPECT_EQ(symbolOf(pane), "checkmark.circle");
  EXPECT_FALSE(showsText(pane, "Disconnected. Configuration cleanup needs review: x"));
  // The session lines become visible only once the details are open, so this click has to come
  // before the checks on them.
  named<QToolButton>(pane, "Session details")->click();
  EXPECT_TRUE(showsText(pane, "Working · gpt-5"));
  EXPECT_TRUE(showsText(pane, "Revision 7"));
  named<QPushButton>(pane, "Disconnect workspace")->click();
  EXPECT_EQ(disconnects, 1);
}

// Everything the coordinator has to tell shows, each sentence on a line of
// its own, for as long as the snapshot carries it.
TEST(CodexConnectionSettings, ShowsEverySentenceTheCoordinatorHasToTell) {
  testApplication();
  Published<CodexSnapshot> snapshot;
  CodexConnectionSettings pane(snapshot, {[] {}, [] {}}, nullptr);
  pane.show();
  CodexSnapshot s;
  s.connectedProject = "/home/me/shop";
  s.connectionMessages = {"The connected project /home/me/shop was served by another copy."};
  s.message = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
  snapshot.set(s);
  drainEvents();
  // Because showsText compares whole labels, this holds only if each sentence has a label to
  // itself.
  EXPECT_TRUE(showsText(pane, "The connected project /home/me/shop was served by another copy."));
  EXPECT_TRUE(showsText(pane, "Review Tovik's new hooks in Codex /hooks, then reload Codex."));

  // One message joins the list while the separate message field is emptied, so the two sources
  // must be followed independently: the first sentence stays, the second appears and the hook
  // notice goes.
  s.connectionMessages.push_back("Codex config is not valid TOML.");
  s.message.reset();
  snapshot.set(s);
  drainEvents();
  EXPECT_TRUE(showsText(pane, "The connected project /home/me/shop was served by another copy."));
  EXPECT_TRUE(showsText(pane, "Codex config is not valid TOML."));
  EXPECT_FALSE(showsText(pane, "Review Tovik's new hooks in Codex /hooks, then reload Codex."));

  s.connectionMessages.clear();
  snapshot.set(s);
  drainEvents();
  EXPECT_FALSE(showsText(pane, "Codex config is not valid TOML."));
}

TEST(CodexConnectionSettings, AnOpenSessionListAndTheFocusOutliveSnapshotChanges) {
  testApplication();
  Published<CodexSnapshot> snapshot;
  CodexConnectionSettings pane(snapshot, {[] {}, [] {}}, nullptr);
  CodexSnapshot connected;
  connected.connectedProject = "/home/me/shop";
  CodexRoot first, second;
  first.id = "s1", first.phase = "Working", first.model = "gpt-5", first.revision = 1;
  second.id = "s2", second.phase = "Waiting", second.model = "gpt-5", second.revision = 4;
  connected.roots = {first};
  snapshot.set(connected);
  pane.resize(420, 400);
  pane.show();
  // Qt gives a widget the keyboard focus only in the active window; without this the setFocus()
  // below would not make hasFocus() true.
  QApplication::setActiveWindow(&pane);
  drainEvents();
  auto* details = named<QToolButton>(pane, "Session details");
  details->click();
  auto* disconnect = named<QPushButton>(pane, "Disconnect workspace");
  disconnect->setFocus();
  ASSERT_TRUE(disconnect->hasFocus());

  // Revisions move on, a session joins, the coordinator says something, a
  // session leaves: the same group stays open, the same button keeps the keys.
  const auto change = [&](auto edit) {
    // The edits add up in connected, so each change starts from the result of the one before.
    edit(connected);
    snapshot.set(connected);
    drainEvents();
    // Compares addresses: a rebuilt button with the same name and state would fail here, as it
    // would have lost the focus or closed the list.
    EXPECT_EQ(named<QToolButton>(pane, "Session details"), details);
    EXPECT_TRUE(details->isChecked());
    EXPECT_EQ(named<QPushButton>(pane, "Disconnect workspace"), disconnect);
    EXPECT_TRUE(disconnect->hasFocus());
  };
  change([&](CodexSnapshot& s) { s.roots[0].revision = 2; });
  EXPECT_TRUE(showsText(pane, "Revision 2"));
  EXPECT_FALSE(showsText(pane, "Revision 1"));
  // The new session goes in front, which moves s1, now at revision 2, from index 0 to index 1. The
  // open list has to survive the shift in position.
  change([&](CodexSnapshot& s) { s.roots = {second, s.roots[0]}; });
  EXPECT_TRUE(showsText(pane, "Waiting · gpt-5"));
  EXPECT_TRUE(showsText(pane, "Revision 4"));
  change([&](CodexSnapshot& s) { s.message = "Connected."; });
  EXPECT_TRUE(showsText(pane, "Connected."));
  change([&](CodexSnapshot& s) { s.roots = {second}; });
  EXPECT_FALSE(showsText(pane, "Working · gpt-5"));
  EXPECT_TRUE(showsText(pane, "Waiting · gpt-5"));

  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  pane.grab().save(dir + "/settings-team-pane-open-details.png");
}

TEST(WeatherSettings, OnlyReturnAndSetReachTheStoreAndItsLineFollowsTheStore) {
  testApplication();
  MemoryUserDefaults defaults;
  ManualScheduler scheduler;
  std::vector<QUrl> asked;
  WeatherRequest::Done pending;
  Published<bool> enabled{false};
  WeatherStore::Services services;
  services.weatherEnabled = [&] { return enabled(); };
  services.defaults = &defaults;
  services.scheduler = &scheduler;
  // Records the address and keeps the completion without sending anything, so a search stays under
  // way until the test calls pending.
  services.get = [&](const QUrl& url, WeatherRequest::Done done) {
    asked.push_back(url);
    pending = std::move(done);
  };
  services.now = [] { return QDateTime::currentDateTime(); };
  services.searchBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
  services.forecastBase = services.searchBase;
  WeatherStore store(services);
  WeatherSettings pane(enabled, store);
  pane.show();
  drainEvents();
  auto* field = named<QLineEdit>(pane, "City (e.g. Mumbai)");
  auto* set = named<QPushButton>(pane, "Set");
  EXPECT_FALSE(field->isVisible());
  enabled.set(true);
  ASSERT_TRUE(field->isVisible());
  // Three blanks are not a city: the field isn't empty, but Set must stay disabled.
  QTest::keyClicks(field, QStringLiteral("   "));
  EXPECT_FALSE(set->isEnabled());
  field->setText(QStringLiteral("  Oslo "));
  EXPECT_TRUE(set->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  // Exactly one request also shows that typing and setText sent none. It is an ASSERT because
  // asked[0] is read next.
  ASSERT_EQ(asked.size(), 1u);
  // The "&" directly after the name proves the trimming: "  Oslo " must be sent as "Oslo" with no
  // blank left behind it.
  EXPECT_TRUE(asked[0].query().contains(QStringLiteral("name=Oslo&"))) << asked[0].toString().toStdString();
  EXPECT_FALSE(set->isEnabled());  // while searching
  // An empty answer ends the search. The message names the trimmed city, while the field keeps the
  // text exactly as it was entered.
  pending(std::nullopt);
  EXPECT_TRUE(showsText(pane, WeatherStore::notFoundMessage(QStringLiteral("Oslo"))));
  EXPECT_EQ(field->text(), "  Oslo ");
}
