// The attention page in the open island: the notice's card laid over the
// island as widgets, answered by a click, and the cards and banner saved as
// one sheet (screenshots/review-cards@1x.png and @2x.png) for a person to
// look at.

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "AttentionPage.h"
#include "CodexAttentionContent.h"
#include "CodexCardStyle.h"
#include "CodexTeam.h"
#include "CodexWorkerReviewContent.h"
#include "IslandConst.h"
#include "IslandTestFixture.h"
#include "PageTestSupport.h"
#include "SymbolIcons.h"

namespace {

// The lead root, the snapshot's connected project and the notices all take this path, so they
// agree on which project they belong to.
const std::string project = "/home/me/projects/tovik";

// The ids "R1" and "T1" come back in the approvals, workers and notices below. Change them
// together, as these records refer to each other by id.
CodexRoot leadRoot() {
  CodexRoot r;
  r.id = "R1";
  r.project = project;
  r.turnID = "T1";
  r.phase = "Working";
  return r;
}

// The worker "W1" waits on approval "A1", the same pair that the notice id "worker|W1|A1" carries.
// The description may be absent, blank or filled.
CodexWorker waitingWorker(std::optional<std::string> description) {
  CodexWorker w;
  w.id = "W1";
  w.rootID = "R1";
  w.role = "test runner";
  w.color = "#6FA8DC";
  w.phase = CodexWorkerPhase::approval;
  w.owned = true;
  w.approvalID = "A1";
  w.approvalDescription = std::move(description);
  return w;
}

class ReviewCardsPage : public IslandFixture {
 protected:
  void SetUp() override {
    team.snapshot = &snapshot;
    team.approveMain = [this](const std::string& id, bool allow) {
      calls.push_back("approveMain " + id + (allow ? " allow" : " deny"));
    };
    team.approve = [this](const std::string& w, const std::string& a, bool allow) {
      calls.push_back("approve " + w + " " + a + (allow ? " allow" : " deny"));
    };
    team.dismissAttention = [this](const QString& id) { calls.push_back("dismiss " + id.toStdString()); };
    // The team's snapshot and callbacks are in place before it is installed for the island to
    // find.
    CodexTeam::install(&team);
    holdStillForPictures();
  }
  // The order matters. Members of this class are destroyed before those of the base fixture, so a
  // controller left for the base would outlive the team its cards use. It goes first, pending
  // events run while the team is still installed, and then the team is withdrawn.
  void TearDown() override {
    controller.reset();
    drainEvents();
    CodexTeam::install(nullptr);
  }

  // Fills in the project and a lead root where the given snapshot has none, so tests state only
  // what differs. Snapshot and notice are both set before the page opens, so the page has its data
  // when it appears; after settling, `content` can find it.
  void showNotice(CodexSnapshot s, CodexAttentionNotice notice) {
    s.connectedProject = s.connectedProject.value_or(project);
    if (s.roots.empty()) s.roots = {leadRoot()};
    snapshot.set(std::move(s));
    state.codexAttention.set(notice);
    controller->expand(IslandView::attention);
    settleDrawing();
    drainEvents();
  }
  static CodexAttentionNotice noticeFor(const QString& id, bool worker) {
    CodexAttentionNotice n;
    n.id = id;
    n.rootID = "R1";
    n.title = worker ? "test runner needs approval" : "Lead session needs approval";
    n.message = worker ? "Run the test suite" : "Bash wants to run a command in the project";
    n.project = QString::fromStdString(project);
    if (worker) n.workerID = "W1";
    else n.mainApprovalID = id.section('|', 1);
    return n;
  }
  // Null while a page is still fading or when the settled page is another one, so call it after
  // settling. The pointer belongs to the page and must be fetched again after a new notice.
  CodexAttentionContent* content() {
    auto* page = dynamic_cast<AttentionPage*>(controller->rootView()->container().settledPage(clock.now()));
    return page ? &page->content() : nullptr;
  }

  // Declared before `team`, which keeps a pointer to it, and therefore destroyed after it.
  Published<CodexSnapshot> snapshot;
  CodexTeam team;
  std::vector<std::string> calls;
};

// A card outside the attention page, drawn on the island's black in the
// attention page's frame.
QImage cardAlone(QWidget& card, QSizeF frame, double scale) {
  QImage image((QSizeF(540, frame.height() + 40) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(QColor(0x5B, 0x7D, 0xB1));
  {
    // The inner block ends this painter before `card.render` draws on the same image, since an
    // image can have only one active painter at a time.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(10, 0, 520, frame.height() + 30), 28, 28);
  }
  // Leaves 78 points for the mascot plus margins of 8 on every side. A frame of 500 by 108 gives a
  // card of 406 by 92, drawn from x = 106 because the frame itself starts at 20.
  card.resize((frame - QSizeF(78 + 16, 16)).toSize());
  card.render(&image, QPoint(20 + 78 + 8, 18));
  return image;
}

struct Sheet {
  std::vector<std::pair<QString, QImage>> shots;
  // `scale` must be the ratio the shots were taken at, as it turns their pixels back into points.
  // A 2x shot 296 pixels high takes 148 points plus 22 for its caption, so the next one starts 170
  // lower. The sheet is as wide as its widest shot.
  void save(double scale, const QString& file) {
    int height = 0, width = 0;
    for (auto& [name, image] : shots) {
      height += int(image.height() / scale) + 22;
      width = std::max(width, int(image.width() / scale));
    }
    QImage sheet(QSize(width, height) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QColor(0x2B, 0x2D, 0x31));
    QPainter p(&sheet);
    int y = 0;
    for (auto& [name, image] : shots) {
      p.setPen(Qt::white);
      p.drawText(QPointF(8, y + 15), name);
      p.drawImage(QPointF(0, y + 20), image);
      y += int(image.height() / scale) + 22;
    }
    p.end();
    // One folder above the one where `saveShot` puts the single pages.
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/..";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(sheet.save(dir + "/" + file));
  }
};

}  // namespace

TEST_F(ReviewCardsPage, TheNoticesCardIsLaidOverTheIslandAndAClickAnswersIt) {
  CodexSnapshot s;
  s.mainApprovals = {CodexMainApproval{"M1", "R1", "T1", "Bash", "k", "npm test", {}, false}};
  showNotice(s, noticeFor("approval|M1", false));
  ASSERT_NE(content(), nullptr);
  // The widget tree is laid over the page's frame inside the island's view.
  QWidget* over = content()->parentWidget();
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->parentWidget(), controller->rootView());
  EXPECT_TRUE(over->isVisible());
  // The page's frame may have fractional edges while widgets sit on whole points, so the expected
  // rectangle is rounded outwards.
  EXPECT_EQ(over->geometry(), controller->rootView()->container().pageFrame(clock.now()).toAlignedRect());
  EXPECT_GE(content()->geometry().left(), 78);  // clear of the mascot

  QPushButton* allow = nullptr;
  // Visibility is checked as well as the name, so a button on a hidden card is not the one
  // clicked.
  for (QPushButton* b : controller->rootView()->findChildren<QPushButton*>())
    if (b->accessibleName() == "Allow once" && b->isVisible()) allow = b;
  ASSERT_NE(allow, nullptr);
  allow->click();
  EXPECT_EQ(calls, std::vector<std::string>{"approveMain M1 allow"});

  // Another page takes the widget off the island again.
  controller->expand(IslandView::overview);
  settleDrawing();
  // Changing pages only hides the widget, which is why the pointer can still be read here. When
  // the notice itself ends, the widget is destroyed, as the next test shows.
  EXPECT_FALSE(over->isVisible());
}

TEST_F(ReviewCardsPage, TheNoticeEndingWhileItsCardIsLaidOverLeavesTheIslandWorking) {
  CodexSnapshot s;
  s.mainApprovals = {CodexMainApproval{"M1", "R1", "T1", "Bash", "k", "npm test", {}, false}};
  showNotice(s, noticeFor("approval|M1", false));
  ASSERT_NE(content(), nullptr);
  // A `QPointer` becomes null when its widget is destroyed, which a plain pointer could not tell.
  QPointer<QWidget> over = content()->parentWidget();
  // Answered: the notice goes, and with it the page and its widgets.
  state.codexAttention.set(std::nullopt);
  settleDrawing();
  EXPECT_TRUE(over.isNull());
  controller->expand(IslandView::overview);
  settleDrawing();
  EXPECT_EQ(state.view(), IslandView::overview);
  // The same notice id must bring up a card again after the first one has gone.
  showNotice(s, noticeFor("approval|M1", false));
  EXPECT_NE(content(), nullptr);
}

TEST_F(ReviewCardsPage, CardsAndBannersAsAPersonSeesThem) {
  std::string longText = "Bash wants to run:\n";
  for (int i = 0; i < 30; ++i) longText += "  npm run test -- --shard " + std::to_string(i) + "/30 --reporter=dot\n";
  // Mixes direction overrides, an escape sequence, tags, a null character, zero-width and
  // line-separator characters. With the override obeyed, "exe.gnp" would read as "png.exe". The
  // null is added as its own string because a literal would be cut off at it.
  const std::string hidden = std::string("echo \"\u202eexe.gnp\u202c\" \x1b[2J <b>bold</b> <img src=x> nul:") +
                             std::string(1, '\0') + " zw:\u200b rtl-isolate:\u2067x\u2069 ls\u2028sep";
  CodexMainApproval lead{"M1", "R1", "T1", "Bash", "k", longText, {}, false};
  CodexMainApproval sent = lead;
  sent.submitted = true;
  CodexMainApproval odd = lead;
  odd.details = hidden;

  // Index 0 collects the 1x shots and index 1 the 2x ones, so `i + 1` is the scale throughout, and
  // the two saves at the end must use the same pairing.
  Sheet sheets[2];
  auto shoot = [&](const QString& name) {
    for (int i = 0; i < 2; ++i) sheets[i].shots.emplace_back(name, islandShot(i + 1));
  };
  auto withLead = [](CodexMainApproval a) {
    CodexSnapshot s;
    s.mainApprovals = {std::move(a)};
    return s;
  };
  auto withWorker = [](CodexWorker w) {
    CodexSnapshot s;
    s.workers = {std::move(w)};
    return s;
  };

  showNotice(withLead(lead), noticeFor("approval|M1", false));
  ASSERT_NE(content()->mainCard(), nullptr);
  shoot("lead card: Needs you, long request");
  showNotice(withLead(sent), noticeFor("approval|M1", false));
  shoot("lead card: Sending decision");
  showNotice(withLead(odd), noticeFor("approval|M1", false));
  shoot("lead card: hidden characters shown");
  showNotice(withWorker(waitingWorker("npm test --workspace packages/parser")), noticeFor("worker|W1|A1", true));
  ASSERT_NE(content()->workerCard(), nullptr);
  shoot("worker card: approval");

  // The notice still names M1 but the snapshot no longer holds that approval, so the page has no
  // card to show and falls back to the banner.
  showNotice(CodexSnapshot{}, noticeFor("approval|M1", false));
  ASSERT_NE(content()->banner(), nullptr);
  shoot("banner: plain (approval answered)");
  CodexAttentionNotice reminder = noticeFor("worker|W1|A1", true);
  reminder.isReminder = true;
  showNotice(CodexSnapshot{}, reminder);
  shoot("banner: reminder");
  CodexAttentionNotice longFolder = noticeFor("worker|W1|A1", true);
  // Four repeats make a folder name of 156 characters, far more than one line of the banner can
  // hold.
  longFolder.project = "/home/me/projects/" + QString("a-project-folder-with-a-very-long-name-").repeated(4);
  showNotice(CodexSnapshot{}, longFolder);
  shoot("banner: long folder name");

  // Worker details: the card as the Team page shows it.
  const QSizeF frame = controller->rootView()->container().pageFrame(clock.now()).size();
  const auto icons = [](const QString& name, const QColor& color) { return SymbolIcons::icon(name, color); };
  CodexWorkerReviewContent card(icons, {});
  // The card has no parent here. With this attribute it can be shown and laid out without a window
  // appearing on the screen.
  card.setAttribute(Qt::WA_DontShowOnScreen);
  CodexCardStyle::applyDarkScheme(card);
  // A description that is present but holds only white space, unlike `ready` below, which has none
  // at all.
  CodexWorker blank = waitingWorker(" \n");
  CodexWorker ready = waitingWorker(std::nullopt);
  ready.phase = CodexWorkerPhase::ready;
  ready.progress = "Tests pass";
  ready.result = "Fixed the tokenizer; 214 tests pass.\nSee src/parser/tokenizer.ts.";
  ready.assignment = "Fix the failing tokenizer tests";
  ready.worktree = "/home/me/.tovik/worktrees/W1";
  ready.revision = 2;
  // `failed` and `kept` are copies of `ready`, so they keep its assignment, worktree and revision;
  // only phase, progress and the missing result differ.
  CodexWorker failed = ready;
  failed.phase = CodexWorkerPhase::failed;
  failed.progress = "Operation timed out after 600 s";
  failed.result.reset();
  CodexWorker kept = ready;
  kept.phase = CodexWorkerPhase::disconnected;
  kept.progress = "Previous worker; worktree retained";
  kept.result.reset();
  const std::vector<std::pair<QString, CodexWorker>> details = {
      {"worker card: blank description", blank},
      {"worker card: ready with result", ready},
      {"worker card: failed", failed},
      {"worker card: Saved", kept}};
  for (const auto& [name, worker] : details) {
    card.show(worker, project, false);
    // The qualified name is needed because the card's own `show`, which takes a worker, hides the
    // one inherited from `QWidget`. Draining events afterwards lets the card finish its layout
    // before it is drawn.
    card.QWidget::show();
    drainEvents();
    for (int i = 0; i < 2; ++i) sheets[i].shots.emplace_back(name, cardAlone(card, frame, i + 1));
  }
  sheets[0].save(1, "review-cards@1x.png");
  sheets[1].save(2, "review-cards@2x.png");
}
