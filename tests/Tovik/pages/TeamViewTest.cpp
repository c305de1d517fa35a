// The Team page's widgets over a published snapshot: header, approvals
// menu, rows and empty states; clicks reach the coordinator's actions, and
// the page is saved as screenshots/team-*.png for a person to look at.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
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
                  .reviewVisibilityChanged = [](bool) {}});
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
    QTest::mouseMove(&widget, widget.rect().center());
    drainEvents();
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
    EXPECT_TRUE(image.save(dir + QStringLiteral("/team-approvals-%1@%2x.png").arg(name).arg(int(scale))));
    return image;
  };
  for (double scale : {1.0, 2.0}) picture(menu, Qt::white, scale, QStringLiteral("menu"));
  menu.hide();

  // The menu's arrow stands apart from "Approvals", inside the button.
  for (double scale : {1.0, 2.0}) {
    const QImage image = picture(approvals, Qt::black, scale, QStringLiteral("button"));
    std::vector<bool> inked(size_t(image.width()), false);
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) inked[size_t(x)] = inked[size_t(x)] || qGray(image.pixel(x, y)) > 40;
    const auto last = std::find(inked.rbegin(), inked.rend(), true);
    ASSERT_NE(last, inked.rend()) << scale;
    const auto arrowStart = std::find(last, inked.rend(), false);  // left of the arrow
    const auto wordEnd = std::find(arrowStart, inked.rend(), true);
    ASSERT_NE(wordEnd, inked.rend()) << "no word left of the arrow @" << scale;
    EXPECT_GE((wordEnd - arrowStart) / scale, 3) << "the arrow touches its word @" << scale;
    EXPECT_GE((last - inked.rbegin()) / scale, 1) << "the arrow touches the button's edge @" << scale;
  }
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

  // Two lead tasks: a menu with one conversation each, in review order.
  s.mainReviews = {review(second, "c"), review(first, "d")};
  show(s);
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
// goes, then the whole list when the last one is.
TEST_F(TeamView, AnApprovalRowUnderThePointerGoesWhenItIsAnswered) {
  CodexSnapshot s = connected();
  s.workers = {worker("A", "first", CodexWorkerPhase::working)};
  s.mainApprovals = {CodexMainApproval{.id = "M1", .rootID = "R1", .turnID = "T1", .tool = "Bash"},
                     CodexMainApproval{.id = "M2", .rootID = "R1", .turnID = "T1", .tool = "Edit"}};
  show(s);
  for (int round = 0; round < 2; ++round) {
    ASSERT_FALSE(view->approvalRows().empty());
    CodexApprovalRow& row = *view->approvalRows()[0];
    rest(row);
    s.mainApprovals[0].submitted = true;
    publish(s);
    EXPECT_EQ(row.status().text(), "Sending");
    s.mainApprovals.erase(s.mainApprovals.begin());
    publish(s);
  }
  EXPECT_TRUE(view->approvalRows().empty());
  EXPECT_FALSE(view->approvalList().isVisibleTo(view.get()));
  expectRows({"A"});
}

// "Stop worker" clicked on a card, the pointer left where the button was:
// the worker's end closes the card, and the list that comes back under the
// pointer holds the other lead's worker.
TEST_F(TeamView, StopWorkerWithThePointerLeftOnTheButton) {
  CodexSnapshot s = connected({root("R1", "Working"), root("R2", "Working")});
  s.workers = {worker("A", "mine", CodexWorkerPhase::working), worker("B", "theirs", CodexWorkerPhase::working)};
  s.workers[1].rootID = "R2";
  view->resize(520, 190);
  show(s);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(view->rows().size(), 2U);
    rest(*view->rows()[0]);
    QTest::mouseClick(view->rows()[0], Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
    QPushButton* stop = nullptr;
    for (QPushButton* b : view->workerCard().findChildren<QPushButton*>())
      if (b->text() == "Stop worker" && b->isVisible()) stop = b;
    ASSERT_NE(stop, nullptr);
    rest(*stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(calls.back(), "cancel " + s.workers[0].id);
    s.workers[0].phase = CodexWorkerPhase::cancelled;
    publish(s);
    EXPECT_NE(&view->currentCard(), static_cast<QWidget*>(&view->workerCard()));
    expectRows({"B"});
    // The next round's worker of this lead.
    s.workers[0] = worker("A" + std::to_string(round), "mine", CodexWorkerPhase::working);
    publish(s);
  }
}

// The pointer sweeps across the list while workers come, change and go:
// after every snapshot the rows are the active workers.
TEST_F(TeamView, ThePointerSweepsTheListWhileWorkersComeAndGo) {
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
    // new one comes every other step.
    std::erase_if(s.workers, [](const CodexWorker& w) { return !isActive(w.phase); });
    for (CodexWorker& w : s.workers) w.phase = advance(w.phase);
    if (step % 2 == 0) s.workers.push_back(worker("W" + std::to_string(step), "w", CodexWorkerPhase::queued));
    publish(s);
    std::vector<std::string> active, shown;
    for (const CodexWorker& w : s.workers)
      if (isActive(w.phase)) active.push_back(w.id);
    for (CodexWorkerRow* row : view->rows()) shown.push_back(row->worker().id);
    std::ranges::sort(active);
    std::ranges::sort(shown);
    EXPECT_EQ(shown, active);
    const auto rows = view->rows();
    rest(rows.empty() ? view->emptyState() : static_cast<QWidget&>(*rows[size_t(step) % rows.size()]));
  }
}
