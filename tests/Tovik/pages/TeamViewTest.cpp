// The Team page's widgets over a published snapshot: header, approvals
// menu, rows and empty states; clicks reach the coordinator's actions, and
// the page is saved as screenshots/team-*.png for a person to look at.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "CodexApprovalRow.h"
#include "CodexTeam.h"
#include "CodexTeamHeader.h"
#include "CodexTeamTabIcon.h"
#include "CodexTeamView.h"
#include "CodexWorkerReviewContent.h"
#include "CodexWorkerRow.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "SymbolIcons.h"

namespace {

const std::string project = "/home/me/projects/tovik";

CodexRoot root(const std::string& id, const std::string& phase, double lastActivity = 0) {
  CodexRoot r;
  r.id = id;
  r.project = project;
  r.turnID = "T1";
  r.phase = phase;
  r.lastActivity = CodexDate{lastActivity};
  return r;
}

CodexWorker worker(const std::string& id, const std::string& role, CodexWorkerPhase phase,
                   const std::string& progress = "", const std::string& color = "#6FA8DC") {
  CodexWorker w;
  w.id = id;
  w.rootID = "R1";
  w.role = role;
  w.color = color;
  w.phase = phase;
  w.progress = progress;
  w.owned = true;
  return w;
}

// A menu button drawn on black at 1x and 2x, kept as team-NAME@Nx.png: its
// menu's arrow stands apart from its word, inside the button.
void expectArrowApart(QWidget& button, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
  ASSERT_TRUE(QDir().mkpath(dir));
  for (double scale : {1.0, 2.0}) {
    QImage image((QSizeF(button.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    button.render(&image);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/team-%1@%2x.png").arg(name).arg(int(scale))));
    std::vector<bool> inked(size_t(image.width()), false);
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) inked[size_t(x)] = inked[size_t(x)] || qGray(image.pixel(x, y)) > 40;
    const auto last = std::find(inked.rbegin(), inked.rend(), true);
    ASSERT_NE(last, inked.rend()) << scale;
    const auto arrowStart = std::find(last, inked.rend(), false);  // left of the arrow
    const auto wordEnd = std::find(arrowStart, inked.rend(), true);
    ASSERT_NE(wordEnd, inked.rend()) << "no word left of the arrow @" << scale;
    EXPECT_GE((wordEnd - arrowStart) / scale, 3) << name.toStdString() << ": the arrow touches its word @" << scale;
    EXPECT_GE((last - inked.rbegin()) / scale, 1) << name.toStdString() << ": the arrow touches the edge @" << scale;
  }
}

class TeamView : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    team.snapshot = &snapshot;
    team.requestedReview = &requested;
    team.requestedMainReview = &requestedMain;
    team.setManualReview = [this](const std::string& r, bool on) {
      calls.push_back("manual " + r + (on ? " on" : " off"));
    };
    team.cancelRoot = [this](const std::string& r) { calls.push_back("cancelRoot " + r); };
    team.cancel = [this](const std::string& w) { calls.push_back("cancel " + w); };
    team.approve = [this](const std::string& w, const std::string& a, bool allow) {
      calls.push_back("approve " + w + " " + a + (allow ? " allow" : " deny"));
    };
    team.approveMain = [this](const std::string& a, bool allow) {
      calls.push_back("approveMain " + a + (allow ? " allow" : " deny"));
    };
    CodexWorkerCharacterView::Services characters{&clock, &reduceMotion, BotEngine::Services::standard()};
    characters.engine.scheduler = &scheduler;
    view = std::make_unique<CodexTeamView>(
        team, CodexTeamView::Services{
                  .icons = [](const QString& n, const QColor& c) { return SymbolIcons::icon(n, c); },
                  .characters = characters,
                  .detailsHover = [](bool) {},
                  .visibleCountChanged = [this](int64_t c) { count = c; },
                  .reviewVisibilityChanged = [](bool) {},
                  .pointer = [this] { return pointer; },
                  .now = [this] { return seconds; }});
    view->resize(520, 130);
    view->show();
  }

  void show(CodexSnapshot s) {
    snapshot.set(std::move(s));
    view->setActive(true);
    view->appeared();
    drainEvents();
  }

  // The pointer moves onto the middle of `widget` and rests there, as the
  // platform reports it: the widget under it hears enter, the one before leave.
  void rest(QWidget& widget) {
    pointer = widget.mapToGlobal(widget.rect().center());
    QTest::mouseMove(&widget, widget.rect().center());
    drainEvents();
  }

  // A click where the pointer rests, `after` seconds on.
  void clickHere(double after = 1) {
    seconds += after;
    QWidget* under = QApplication::widgetAt(pointer);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(pointer));
    drainEvents();
  }

  // The rows drawn highlighted.
  std::vector<std::string> highlighted() {
    std::vector<std::string> ids;
    for (CodexWorkerRow* row : view->rows())
      if (row->highlighted()) ids.push_back(row->worker().id);
    return ids;
  }

  // The worker whose row is under the pointer now, if any.
  std::vector<std::string> rowUnderPointer() {
    for (CodexWorkerRow* row : view->rows())
      if (row->isVisible() && row->rect().contains(row->mapFromGlobal(pointer))) return {row->worker().id};
    return {};
  }

  // A new snapshot arrives while the pointer rests where it is.
  void publish(CodexSnapshot s) {
    snapshot.set(std::move(s));
    drainEvents();
  }

  // The rows shown are those of `ids`, in order.
  void expectRows(const std::vector<std::string>& ids) {
    std::vector<std::string> shown;
    for (CodexWorkerRow* row : view->rows()) shown.push_back(row->worker().id);
    EXPECT_EQ(shown, ids);
    EXPECT_EQ(view->workerList().isVisibleTo(view.get()), !ids.empty());
  }

  CodexSnapshot connected(std::vector<CodexRoot> roots = {root("R1", "Working")}) {
    CodexSnapshot s;
    s.connectedProject = project;
    s.roots = std::move(roots);
    return s;
  }

  // The page on the island's black, at a scale, added to `shots`.
  void shoot(const QString& name) {
    drainEvents();
    for (double scale : {1.0, 2.0}) {
      QImage image((QSizeF(view->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      image.fill(Qt::black);
      view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
      ASSERT_TRUE(QDir().mkpath(dir));
      ASSERT_TRUE(image.save(dir + QStringLiteral("/team-%1@%2x.png").arg(name).arg(int(scale))));
    }
  }

  ManualScheduler scheduler;
  CodexFrameClock clock{scheduler};
  Published<bool> reduceMotion{false};
  Published<CodexSnapshot> snapshot;
  Published<std::optional<CodexReviewRequest>> requested;
  Published<std::optional<CodexMainReviewRequest>> requestedMain;
  CodexTeam team;
  std::vector<std::string> calls;
  int64_t count = -1;
  QPoint pointer;
  double seconds = 100;
  std::unique_ptr<CodexTeamView> view;
};

}  // namespace

TEST_F(TeamView, EmptyStatesAndTheHeaderWithoutAProject) {
  show(CodexSnapshot{});
  EXPECT_EQ(view->header().title().text(), "Team");
  EXPECT_FALSE(view->header().count().isVisibleTo(view.get()));
  EXPECT_FALSE(view->header().stop().isVisibleTo(view.get()));
  EXPECT_FALSE(view->header().history().isVisibleTo(view.get()));
  EXPECT_EQ(view->emptyTitle().text(), "No active workers");
  EXPECT_EQ(view->emptySubtitle().text(), "Connect your workspace in Settings to get started.");
  QStringList menu;
  for (QAction* a : view->header().approvalsMenu().actions())
    if (!a->isSeparator()) menu << a->text();
  EXPECT_EQ(menu, (QStringList{"Send a new message in Codex to connect this chat.", "Keep Codex in Ask for approval.",
                               "Turn this off before switching to automatic review.",
                               "Remembered for this chat. Applies to new requests."}));
  shoot("empty");

  show(connected());
  EXPECT_EQ(view->emptyTitle().text(), "Your agent is working");
  shoot("empty-working");
}

// What the coordinator has to tell shows under the empty state, one
// sentence a line, and goes with it; history mode leaves it out.
TEST_F(TeamView, TheCoordinatorsMessagesShowUnderTheEmptyState) {
  CodexSnapshot s = connected({root("R1", "Disconnected", 5)});
  s.connectionMessages = {"The connected project moved to this copy."};
  s.message = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
  show(s);
  EXPECT_TRUE(view->emptyMessages().isVisibleTo(view.get()));
  EXPECT_EQ(view->emptyMessages().text(),
            "The connected project moved to this copy.\nReview Tovik's new hooks in Codex /hooks, then reload Codex.");
  shoot("empty-messages");

  // A sentence with long paths wraps within the page, which keeps its width.
  const int width = view->width();
  s.connectionMessages = {"The connected project /home/someone/src/a-project-with-a-long-name was served by the copy "
                          "of Tovik whose helper is /home/someone/src/tovik/build/TovikCodexBridge/TovikCodexBridge; "
                          "it is now served by this copy."};
  snapshot.set(s);
  drainEvents();
  EXPECT_EQ(view->width(), width);
  EXPECT_LE(view->emptyMessages().geometry().right(), width);
  EXPECT_TRUE(view->emptyMessages().toolTip().contains("it is now served by this copy."));
  shoot("empty-messages-long");

  s.connectionMessages.clear();
  s.message.reset();
  snapshot.set(s);
  drainEvents();
  EXPECT_FALSE(view->emptyMessages().isVisibleTo(view.get()));
}

TEST_F(TeamView, ApprovalTogglesShowOnlyWhatTheSnapshotCarries) {
  CodexSnapshot s = connected({root("R1", "Working", 5), root("ABCDEFGHIJ", "Ready", 9),
                               root("gone", "Disconnected", 20)});
  show(s);
  QToolButton& approvals = view->header().approvals();
  EXPECT_EQ(approvals.accessibleName(), "Workspace approvals");
  std::vector<QAction*> toggles;
  for (QAction* a : view->header().approvalsMenu().actions())
    if (a->isCheckable()) toggles.push_back(a);
  ASSERT_EQ(toggles.size(), 2U);
  EXPECT_EQ(toggles[0]->text(), "Review chat ABCDEFGH in Tovik");
  EXPECT_EQ(toggles[1]->text(), "Review chat R1 in Tovik");

  toggles[1]->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"manual R1 on"}));
  EXPECT_FALSE(toggles[1]->isChecked());

  s.manualReviewRoots = {"R1"};
  snapshot.set(s);
  for (QAction* a : view->header().approvalsMenu().actions()) {
    if (a->text() == "Review chat R1 in Tovik") {
      EXPECT_TRUE(a->isChecked());
    }
  }
  QMenu& menu = view->header().approvalsMenu();
  menu.popup(QPoint(0, 0));
  drainEvents();
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
  ASSERT_TRUE(QDir().mkpath(dir));
  // The widget drawn on `ground` at `scale`, kept as a picture.
  const auto picture = [&](QWidget& widget, const QColor& ground, double scale, const QString& name) {
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(ground);
    widget.render(&image);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/team-%1@%2x.png").arg(name).arg(int(scale))));
    return image;
  };
  for (double scale : {1.0, 2.0}) picture(menu, Qt::white, scale, QStringLiteral("approvals-menu"));
  menu.hide();

  expectArrowApart(approvals, QStringLiteral("approvals-button"));
}

// The approvals menu open, the pointer on its first entry, while the page
// goes on: routine activity reorders the chats, a worker ends, a chat comes
// and one turns manual review on. The entries stay where they are, the
// same entries, and only the toggle's state follows at once; the new list
// is there the next time the menu opens.
TEST_F(TeamView, TheApprovalsMenuStaysPutWhileItIsOpen) {
  CodexSnapshot s = connected({root("R1", "Working", 5), root("R2", "Working", 9)});
  s.workers = {worker("A", "a", CodexWorkerPhase::working)};
  show(s);
  QMenu& menu = view->header().approvalsMenu();
  const auto toggles = [&] {
    std::vector<QAction*> out;
    for (QAction* a : menu.actions())
      if (a->isCheckable()) out.push_back(a);
    return out;
  };
  const std::vector<QAction*> before = toggles();
  ASSERT_EQ(before.size(), 2U);
  EXPECT_EQ(before[0]->text(), "Review chat R2 in Tovik");
  menu.popup(view->header().approvals().mapToGlobal(QPoint(0, 20)));
  drainEvents();
  ASSERT_TRUE(menu.isVisible());
  pointer = menu.mapToGlobal(menu.actionGeometry(before[0]).center());
  QTest::mouseMove(&menu, menu.mapFromGlobal(pointer));
  drainEvents();
  ASSERT_EQ(menu.activeAction(), before[0]);
  s.roots[0].lastActivity = CodexDate{20};
  s.workers[0].phase = CodexWorkerPhase::ready;
  publish(s);
  s.roots.push_back(root("R3", "Working", 30));
  s.manualReviewRoots = {"R2"};
  publish(s);
  EXPECT_TRUE(menu.isVisible());
  ASSERT_EQ(toggles(), before) << "the menu was rebuilt under the pointer";
  EXPECT_EQ(menu.activeAction(), before[0]);
  EXPECT_EQ(before[0]->text(), "Review chat R2 in Tovik");
  EXPECT_TRUE(before[0]->isChecked());
  EXPECT_FALSE(before[1]->isChecked());

  menu.hide();
  drainEvents();
  QStringList titles;
  for (QAction* a : toggles()) titles << a->text() + (a->isChecked() ? " on" : "");
  EXPECT_EQ(titles, (QStringList{"Review chat R3 in Tovik", "Review chat R1 in Tovik", "Review chat R2 in Tovik on"}));
}

// The page leaves the screen with the pointer on "Approvals" (a key closed
// the island, or its menu) and comes back with the pointer elsewhere: no
// move told Qt, yet the button is not drawn hovered.
TEST_F(TeamView, APageBackOnScreenLooksHoveredOnlyUnderThePointer) {
  show(connected());
  QToolButton& approvals = view->header().approvals();
  rest(approvals);
  ASSERT_TRUE(approvals.underMouse());
  view->setActive(false);
  view->disappeared();
  pointer = view->mapToGlobal(QPoint(5, 5));
  view->setActive(true);
  view->appeared();
  EXPECT_FALSE(approvals.underMouse());
}

// Codex's session ids begin with the time: two chats started in the same
// minute share their first 8 characters. Their toggles, and the hint's
// entries, still read apart.
TEST_F(TeamView, ChatsStartedInTheSameMinuteReadApart) {
  const std::string first = "019b2a1c-5e3f-7a10-8c2d-3f4e5a6b7c8d";
  const std::string second = "019b2a1c-9d21-7b44-9e10-aa0b1c2d3e4f";
  CodexSnapshot s = connected({root(first, "Working", 5), root(second, "Working", 9)});
  for (const std::string& id : {first, second}) {
    CodexMainReview review;
    review.rootID = id;
    review.turnID = "T1";
    review.tool = "Bash";
    review.key = id;
    s.mainReviews.push_back(review);
  }
  show(s);
  QStringList toggles;
  for (QAction* a : view->header().approvalsMenu().actions())
    if (a->isCheckable()) toggles << a->text();
  QStringList conversations;
  for (QAction* a : view->chooseReview().menu()->actions()) conversations << a->text();
  for (const QStringList& titles : {toggles, conversations}) {
    SCOPED_TRACE(titles.join(" / ").toStdString());
    ASSERT_EQ(titles.size(), 2);
    EXPECT_NE(titles[0], titles[1]);
    for (const QString& title : titles) EXPECT_TRUE(title.contains("019b2a1c")) << "the id's start, as Codex shows it";
  }
  EXPECT_EQ(toggles[0], QString::fromUtf8("Review chat 019b2a1c\u20263e4f in Tovik"));
}

TEST_F(TeamView, RowsShowOutsideTextPlainAndOpenTheirCard) {
  CodexSnapshot s = connected();
  s.workers = {worker("A", "<b>parser</b>", CodexWorkerPhase::approval, "commandExecution", "#E06C75"),
               worker("F", "tests", CodexWorkerPhase::failed, "exit status 2\nstack", "#98C379"),
               worker("S", "docs", CodexWorkerPhase::disconnected, "Previous worker; worktree retained"),
               worker("W", "linter", CodexWorkerPhase::working, "Reading <i>main.cpp</i>\u202e\x1b[31m", "#C678DD")};
  s.workers[0].approvalID = "AP1";
  s.workers[0].approvalDescription = "Run make";
  s.workers[2].rootID = "R1";
  s.workers[2].progress = "Previous worker; worktree retained";
  s.mainApprovals = {CodexMainApproval{.id = "M1", .rootID = "R1", .turnID = "T1", .tool = "Bash"}};
  CodexMainReview review;
  review.rootID = "R1";
  review.turnID = "T1";
  review.tool = "Edit";
  review.key = "k";
  s.mainReviews = {review};
  view->resize(520, 190);
  show(s);
  auto rows = view->rows();
  ASSERT_EQ(rows.size(), 3U);  // the kept worker is not current
  EXPECT_EQ(rows[0]->accessibleName(), "<b>parser</b>, Needs you. Review command request. View details");
  EXPECT_EQ(rows[0]->role().textFormat(), Qt::PlainText);
  EXPECT_EQ(rows[1]->activity().text(), "exit status 2");
  EXPECT_FALSE(rows[2]->activity().text().contains(QChar(0x202e)));
  EXPECT_FALSE(rows[2]->activity().text().contains(QChar(0x1b)));
  EXPECT_TRUE(rows[2]->toolTip().contains("&lt;i&gt;"));
  EXPECT_TRUE(view->hint().isVisibleTo(view.get()));
  EXPECT_EQ(view->hintText().text(), "Permission review");
  EXPECT_EQ(count, 3);
  shoot("list");

  rows[0]->click();
  drainEvents();
  EXPECT_EQ(&view->currentCard(), reinterpret_cast<QWidget*>(&view->workerCard()));

  view->setActive(false);
  view->setActive(true);
  EXPECT_NE(&view->currentCard(), reinterpret_cast<QWidget*>(&view->workerCard()));
  view->header().history().click();
  drainEvents();
  EXPECT_EQ(view->header().title().text(), "Recent activity");
  ASSERT_EQ(view->rows().size(), 2U);
  EXPECT_EQ(view->rows()[0]->status().text(), "Saved");
  shoot("history");
}

TEST_F(TeamView, AnApprovalRowStaysOneWidgetWhileItsApprovalWaits) {
  CodexSnapshot s = connected();
  s.mainApprovals = {CodexMainApproval{.id = "M1", .rootID = "R1", .turnID = "T1", .tool = "Bash"}};
  show(s);
  ASSERT_EQ(view->approvalRows().size(), 1U);
  QPointer<CodexApprovalRow> row = view->approvalRows()[0];
  EXPECT_EQ(row->accessibleName(), "Review Bash, Needs you");

  // A screen reader holding the row keeps a live widget; its words follow.
  s.mainApprovals[0].submitted = true;
  show(s);
  ASSERT_TRUE(row);
  EXPECT_EQ(view->approvalRows(), std::vector<CodexApprovalRow*>{row.data()});
  EXPECT_EQ(row->accessibleName(), "Review Bash, Sending");

  s.mainApprovals.push_back(CodexMainApproval{.id = "M2", .rootID = "R1", .turnID = "T1", .tool = "Bash"});
  show(s);
  EXPECT_EQ(view->approvalRows().size(), 2U);
  s.mainApprovals.clear();
  show(s);
  EXPECT_TRUE(view->approvalRows().empty());
}

// Hand, "Review " and the tool, the status apart in its smaller secondary
// type, and the chevron; a long tool name gives way, the status never does.
TEST_F(TeamView, ApprovalRowsKeepTheirStatusApartAndWhole) {
  CodexSnapshot s = connected();
  s.mainApprovals = {
      CodexMainApproval{.id = "M1", .rootID = "R1", .turnID = "T1", .tool = "Bash"},
      CodexMainApproval{.id = "M2", .rootID = "R1", .turnID = "T1",
                        .tool = "mcp__filesystem__write_file_with_a_name_far_too_long_for_one_row", .submitted = true}};
  view->resize(520, 130);
  show(s);
  shoot("approvals");
  const auto rows = view->approvalRows();
  ASSERT_EQ(rows.size(), 2U);
  struct Case {
    const char* title;  // as shown
    const char* status;
  };
  const Case cases[] = {{"Review Bash", "Needs you"}, {"Review mcp__", "Sending"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    CodexApprovalRow& row = *rows[i];
    SCOPED_TRACE(cases[i].status);
    EXPECT_TRUE(row.title().text().startsWith(cases[i].title)) << row.title().text().toStdString();
    EXPECT_EQ(row.status().text(), cases[i].status);
    EXPECT_EQ(row.title().font().weight(), QFont::Medium);
    EXPECT_LT(row.status().font().pointSizeF(), row.title().font().pointSizeF());
    EXPECT_NE(row.status().palette().color(QPalette::WindowText), QColor(Qt::white));
    // The status sits right of the whole title, at least 4 points from it,
    // with the chevron after it inside the 6-point padding.
    const QRect title = row.title().geometry(), status = row.status().geometry();
    EXPECT_GE(status.left() - title.right(), 4);
    EXPECT_GE(status.width(), row.status().fontMetrics().horizontalAdvance(row.status().text()));
    EXPECT_LE(row.width() - status.right(), 6 + 6 + 12);
    EXPECT_GE(row.width() - status.right(), 6 + 6);
    EXPECT_LE(row.title().fontMetrics().horizontalAdvance(row.title().text()), title.width());
  }
  EXPECT_TRUE(rows[1]->title().text().endsWith(QChar(0x2026))) << "the long tool is cut at its end";
  rows[1]->click();
  drainEvents();
  EXPECT_EQ(&view->currentCard(), reinterpret_cast<QWidget*>(&view->mainCard()));
}

TEST_F(TeamView, StopAllAsksOnceForEachLeadTask) {
  CodexSnapshot s = connected({root("R1", "Working"), root("R2", "Working")});
  s.workers = {worker("A", "a", CodexWorkerPhase::working), worker("B", "b", CodexWorkerPhase::queued)};
  s.workers[1].rootID = "R2";
  show(s);
  EXPECT_EQ(view->header().count().text(), "2 active");
  ASSERT_TRUE(view->header().stop().isVisibleTo(view.get()));
  EXPECT_EQ(view->header().stop().accessibleName(), "Cancel all active Tovik workers");
  view->header().stop().click();
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"cancelRoot R1", "cancelRoot R2"}));
}

TEST_F(TeamView, TheHintOpensEachLeadTaskInCodex) {
  const std::string first = "0f6c1e1a-1111-4000-8000-000000000001";
  const std::string second = "9b2d7c3e-2222-4000-8000-000000000002";
  std::vector<QString> opened;
  team.openCodex = [&](const QString& r) { opened.push_back(r); };
  auto review = [](const std::string& rootID, const std::string& key) {
    CodexMainReview r;
    r.rootID = rootID;
    r.turnID = "T1";
    r.tool = "Bash";
    r.key = key;
    return r;
  };
  // Two reviews of one lead task: one button to it.
  CodexSnapshot s = connected({root(first, "Working"), root(second, "Working")});
  s.mainReviews = {review(first, "a"), review(first, "b")};
  show(s);
  EXPECT_EQ(view->hintText().text(), "2 permission reviews");
  ASSERT_TRUE(view->openWorkspace().isVisibleTo(view.get()));
  EXPECT_FALSE(view->chooseReview().isVisibleTo(view.get()));
  EXPECT_EQ(view->openWorkspace().accessibleName(), "Open workspace");
  view->openWorkspace().click();
  EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(first)});

  // Two lead tasks: a menu with one conversation each, in review order;
  // beside a lead approval's row the hint keeps its height and the menu
  // its whole word.
  s.mainReviews = {review(second, "c"), review(first, "d")};
  s.mainApprovals = {CodexMainApproval{.id = "M1", .rootID = first, .turnID = "T1", .tool = "Bash"}};
  show(s);
  EXPECT_GE(view->hint().height(), view->hint().sizeHint().height());
  EXPECT_GE(view->chooseReview().width(), view->chooseReview().sizeHint().width());
  EXPECT_GE(view->chooseReview().height(), view->chooseReview().sizeHint().height());
  expectArrowApart(view->chooseReview(), QStringLiteral("choose-review-button"));
  EXPECT_FALSE(view->openWorkspace().isVisibleTo(view.get()));
  ASSERT_TRUE(view->chooseReview().isVisibleTo(view.get()));
  const auto entries = view->chooseReview().menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text(), "Conversation 9b2d7c3e");
  EXPECT_EQ(entries[1]->text(), "Conversation 0f6c1e1a");
  opened.clear();
  entries[1]->trigger();
  EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(first)});
  shoot("hint-choose-review");
}

TEST_F(TeamView, ARobotPerPhaseAndTheTabIconAsPictures) {
  for (double scale : {1.0, 2.0}) {
    const int n = int(codexWorkerPhaseAllCases.size());
    QImage sheet((QSizeF(34 * n + 16 + 64 + 20, 70) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
      CodexWorkerCharacter robot;
      const CodexWorker w = worker("x", "r", codexWorkerPhaseAllCases[size_t(i)]);
      robot.frame(w, false);
      robot.paint(p, QRectF(34 * i + 3, 8, 28, 24));
      p.setPen(Qt::white);
      p.setFont(QFont(QStringLiteral("Sans"), 5));
      const auto word = rawValue(w.phase);
      p.drawText(QRectF(34 * i, 40, 34, 12), Qt::AlignCenter, QString::fromLatin1(word.data(), qsizetype(word.size())));
    }
    CodexTeamTabIcon::paint(p, QRectF(34 * n + 4, 8, 16, 16), Qt::white);
    CodexTeamTabIcon::paint(p, QRectF(34 * n + 24, 2, 64, 64), Qt::white);
    p.end();
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(sheet.save(dir + QStringLiteral("/team-robots@%1x.png").arg(int(scale))));
  }
}

// The pointer resting on a row while its worker finishes: hiding the row,
// or the emptied list, makes Qt tell the row the pointer left while the
// page is still bringing itself up to date. Round after round, the page
// follows the snapshot and never deletes a row that is receiving an event.
TEST_F(TeamView, ARowUnderThePointerGoesWhileItsWorkerFinishes) {
  CodexSnapshot s = connected();
  s.workers = {worker("A", "first", CodexWorkerPhase::working), worker("B", "second", CodexWorkerPhase::working),
               worker("C", "third", CodexWorkerPhase::thinking)};
  show(s);
  expectRows({"A", "B", "C"});
  for (const std::string id : {"A", "C", "B"}) {
    SCOPED_TRACE(id);
    const auto rows = view->rows();
    auto row = std::ranges::find(rows, id, [](CodexWorkerRow* r) { return r->worker().id; });
    ASSERT_NE(row, rows.end());
    rest(**row);
    ASSERT_TRUE((*row)->underMouse());
    std::ranges::find(s.workers, id, &CodexWorker::id)->phase = CodexWorkerPhase::ready;
    publish(s);
  }
  expectRows({});
  EXPECT_TRUE(view->emptyState().isVisibleTo(view.get()));
  EXPECT_EQ(count, 0);

  // The same when the last row's worker comes back and is cancelled.
  s.workers = {worker("D", "fourth", CodexWorkerPhase::working)};
  publish(s);
  expectRows({"D"});
  rest(*view->rows()[0]);
  s.workers[0].phase = CodexWorkerPhase::cancelled;
  publish(s);
  expectRows({});
}

// An approval row under the pointer while its approval is answered: the row
// is hidden at once and deleted from the event loop, the worker row that
// comes under the resting pointer is the one highlighted, and a click from
// there within the double-click time, meant for the approval, opens
// nothing; a later one opens that worker.
TEST_F(TeamView, AnApprovalRowUnderThePointerGoesWhenItIsAnswered) {
  CodexSnapshot s = connected();
  s.workers = {worker("A", "first", CodexWorkerPhase::working), worker("B", "second", CodexWorkerPhase::working)};
  s.mainApprovals = {CodexMainApproval{.id = "M1", .rootID = "R1", .turnID = "T1", .tool = "Bash"},
                     CodexMainApproval{.id = "M2", .rootID = "R1", .turnID = "T1", .tool = "Edit"}};
  view->resize(520, 190);
  show(s);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(view->approvalRows().empty());
    QPointer<CodexApprovalRow> row = view->approvalRows().back();
    rest(*row);
    s.mainApprovals.pop_back();
    snapshot.set(s);
    EXPECT_TRUE(row && row->isHidden()) << "an answered row is hidden, not deleted, at once";
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row);
    EXPECT_EQ(highlighted(), rowUnderPointer());
    clickHere(0.2);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(&view->currentCard(), static_cast<QWidget*>(&view->workerCard())) << "the click meant for the approval";
  }
  EXPECT_TRUE(view->approvalRows().empty());
  EXPECT_FALSE(view->approvalList().isVisibleTo(view.get()));
  expectRows({"A", "B"});
  ASSERT_FALSE(rowUnderPointer().empty());
  clickHere(1);
  EXPECT_EQ(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
}

// Clicks on "Stop worker" with the pointer resting, at a person's paces:
// the first stops the worker and its card closes; the list that comes under
// the pointer takes none of the clicks that follow from there, however far
// apart, so none opens the card of the worker now under the pointer, whose
// "Stop worker" would sit where the pointer rests. Moved onto a row, the
// pointer opens it again.
TEST_F(TeamView, RepeatedClicksOnStopWorkerStopOneWorkerAtAnyPace) {
  CodexSnapshot s = connected();
  for (char id = 'A'; id <= 'Q'; ++id)
    s.workers.push_back(worker(std::string(1, id), std::string("role ") + id, CodexWorkerPhase::working));
  // Tall enough for the whole card; the rows fill the list below its "Stop worker".
  view->resize(520, 280);
  show(s);
  for (double pace : {0.25, 0.3, 0.6, 1.0, 2.0, 5.0}) {
    SCOPED_TRACE(pace);
    calls.clear();
    rest(*view->rows()[0]);
    clickHere();
    ASSERT_EQ(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
    const std::string stopped = view->content().selectedWorker()->id;
    rest(view->workerCard().stopButton());
    clickHere();
    ASSERT_EQ(calls, std::vector<std::string>{"cancel " + stopped});
    // The stop reaches the page as a snapshot a moment later.
    seconds += 0.05;
    std::ranges::find(s.workers, stopped, &CodexWorker::id)->phase = CodexWorkerPhase::cancelled;
    publish(s);
    ASSERT_NE(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
    ASSERT_FALSE(rowUnderPointer().empty()) << "a row came under the pointer at " << view->mapFromGlobal(pointer).y();
    EXPECT_EQ(highlighted(), rowUnderPointer());
    for (int click = 0; click < 3; ++click) {
      clickHere(click == 0 ? pace - 0.05 : pace);
      ASSERT_NE(&view->currentCard(), static_cast<QWidget*>(&view->workerCard())) << "click " << click + 2;
    }
    EXPECT_EQ(calls, std::vector<std::string>{"cancel " + stopped}) << "one worker stopped";
    // The person moves onto the row under the pointer and clicks it.
    const std::string under = rowUnderPointer()[0];
    const auto rows = view->rows();
    rest(**std::ranges::find(rows, under, [](CodexWorkerRow* r) { return r->worker().id; }));
    clickHere();
    ASSERT_EQ(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
    EXPECT_EQ(view->content().selectedWorker()->id, under);
    view->workerCard().header().findChild<QToolButton*>()->click();
    drainEvents();
    std::erase_if(s.workers, [&](const CodexWorker& w) { return w.id == stopped; });
    publish(s);
  }
}

// The pointer rests in the place the header keeps for its stop button when
// the first worker starts: the button that comes under it takes a click
// only once a person could have seen it, or once the pointer moved onto it.
TEST_F(TeamView, TheStopAllButtonTakesNoClickBeforeItCouldHaveBeenSeen) {
  CodexSnapshot s = connected();
  show(s);
  QToolButton& stop = view->header().stop();
  ASSERT_FALSE(stop.isVisible());
  struct Case {
    const char* what;
    QPoint moved;  // from where the pointer rested
    double after;  // seconds after the button came
    bool stops;
  };
  const Case cases[] = {{"a quick click", {0, 0}, 0.2, false},
                        {"beyond the double-click time", {0, 0}, 0.6, false},
                        {"once it could have been seen", {0, 0}, 1.5, true},
                        {"the pointer moved onto it", {6, 0}, 0.2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    s.workers.clear();
    publish(s);
    ASSERT_FALSE(stop.isVisible());
    pointer = stop.mapToGlobal(stop.rect().center() - QPoint(3, 0));
    QTest::mouseMove(view.get(), view->mapFromGlobal(pointer));
    seconds += 1;
    s.workers = {worker("A", "a", CodexWorkerPhase::working)};
    publish(s);
    ASSERT_TRUE(stop.isVisible());
    pointer += c.moved;
    clickHere(c.after);
    EXPECT_EQ(calls, c.stops ? std::vector<std::string>{"cancelRoot R1"} : std::vector<std::string>{});
  }
}

// The pointer rests on the list while workers come, change and go (a
// worker above finishes, a new one waits for approval at the top): after
// every snapshot the rows are the active workers, the one row highlighted
// is the one under the pointer, a tooltip shown is that row's, and a click
// opens that row.
TEST_F(TeamView, ThePointerRestsOnTheListWhileWorkersComeAndGo) {
  const auto advance = [](CodexWorkerPhase p) {
    switch (p) {
      case CodexWorkerPhase::queued: return CodexWorkerPhase::working;
      case CodexWorkerPhase::working: return CodexWorkerPhase::thinking;
      case CodexWorkerPhase::thinking: return CodexWorkerPhase::ready;
      default: return p;
    }
  };
  CodexSnapshot s = connected();
  view->resize(520, 190);
  show(s);
  for (int step = 0; step < 24; ++step) {
    SCOPED_TRACE(step);
    // Ended workers leave the snapshot, the others move on a phase, and a
    // new one comes every other step, every fourth waiting for approval.
    std::erase_if(s.workers, [](const CodexWorker& w) { return !isActive(w.phase); });
    for (CodexWorker& w : s.workers) w.phase = advance(w.phase);
    if (step % 2 == 0) {
      s.workers.push_back(worker("W" + std::to_string(step), "w" + std::to_string(step), CodexWorkerPhase::queued));
      if (step % 4 == 0) {
        s.workers.back().phase = CodexWorkerPhase::approval;
        s.workers.back().approvalID = "AP" + std::to_string(step);
      }
    }
    const auto rows = view->rows();
    if (!rows.empty()) {
      CodexWorkerRow& row = *rows[size_t(step) % rows.size()];
      rest(row);
      QToolTip::showText(pointer, row.toolTip(), &row);
    }
    seconds += 1;
    publish(s);
    std::vector<std::string> active, shown;
    for (const CodexWorker& w : s.workers)
      if (isActive(w.phase)) active.push_back(w.id);
    for (CodexWorkerRow* row : view->rows()) shown.push_back(row->worker().id);
    std::ranges::sort(active);
    std::ranges::sort(shown);
    EXPECT_EQ(shown, active);
    const auto under = rowUnderPointer();
    EXPECT_EQ(highlighted(), under);
    if (QToolTip::isVisible()) {
      QWidget* tipped = QApplication::widgetAt(pointer);
      while (tipped && tipped->toolTip().isEmpty()) tipped = tipped->parentWidget();
      ASSERT_NE(tipped, nullptr);
      EXPECT_EQ(QToolTip::text().toStdString(), tipped->toolTip().toStdString());
    }
  }
  QToolTip::hideText();
  ASSERT_FALSE(rowUnderPointer().empty());
  const std::string opened = rowUnderPointer()[0];
  clickHere(1);
  ASSERT_EQ(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
  EXPECT_EQ(view->content().selectedWorker()->id, opened);
}

// The header's controls right of its stretch stay where they are whatever
// comes and goes: the first worker's stop button, History after the first
// worker ends, "Back" in the history.
TEST_F(TeamView, TheHeaderKeepsItsControlsInPlace) {
  CodexSnapshot s = connected();
  show(s);
  CodexTeamHeader& header = view->header();
  const auto placeOf = [&](QWidget& w) { return w.mapTo(view.get(), QPoint(0, 0)).x(); };
  const int approvals = placeOf(header.approvals()), stop = placeOf(header.stop());
  const int history = placeOf(header.history());
  struct Step {
    const char* what;
    std::vector<CodexWorkerPhase> phases;
    bool history;
  };
  const Step steps[] = {{"the first worker", {CodexWorkerPhase::queued}, false},
                        {"a worker ended", {CodexWorkerPhase::ready, CodexWorkerPhase::working}, false},
                        {"all ended", {CodexWorkerPhase::ready, CodexWorkerPhase::failed}, false},
                        {"history", {CodexWorkerPhase::ready}, true},
                        {"back", {CodexWorkerPhase::ready, CodexWorkerPhase::working}, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    s.workers.clear();
    for (size_t i = 0; i < step.phases.size(); ++i)
      s.workers.push_back(worker("W" + std::to_string(i), "w", step.phases[i]));
    publish(s);
    if (step.history != view->content().showingHistory()) {
      header.history().click();
      drainEvents();
    }
    EXPECT_EQ(placeOf(header.approvals()), approvals);
    EXPECT_EQ(placeOf(header.stop()), stop);
    EXPECT_EQ(placeOf(header.history()), history);
    EXPECT_GE(header.history().width(), header.history().sizeHint().width()) << "History or Back cut";
  }
  shoot("header-kept");
}

// Worker rows' tooltips are one line wide, as the row's own text is.
TEST_F(TeamView, WorkerTooltipsAreNotSqueezed) {
  CodexSnapshot s = connected();
  s.workers = {worker("A", "parser", CodexWorkerPhase::working, "Reading main.cpp")};
  show(s);
  CodexWorkerRow& row = *view->rows()[0];
  QToolTip::showText(row.mapToGlobal(row.rect().center()), row.toolTip(), &row);
  drainEvents();
  QWidget* tip = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
  ASSERT_NE(tip, nullptr);
  const QFontMetrics metrics(tip->font());
  EXPECT_LT(tip->height(), 2 * metrics.lineSpacing() + 12) << "the tip wraps: " << tip->width() << " wide";
  QImage image(tip->size(), QImage::Format_ARGB32_Premultiplied);
  tip->render(&image);
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
  EXPECT_TRUE(image.save(dir + QStringLiteral("/team-row-tooltip@1x.png")));
  QToolTip::hideText();
}
