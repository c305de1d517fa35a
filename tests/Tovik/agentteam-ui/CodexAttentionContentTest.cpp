/*
 * Checks what an attention notice shows and what its buttons do. A snapshot and a notice together
 * lead to one of three views: a plain banner, a card for a lead session's approval, or a card for
 * a worker's approval. The widget tests publish a snapshot through FakeTeam, hand the content a
 * notice, click its buttons and compare the strings FakeTeam recorded. The choice between the
 * views is also tested by itself, without a widget, and the worker card is also tested on its own
 * with workers in several phases.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "AttentionFixtures.h"
#include "CodexAttentionBanner.h"
#include "CodexAttentionContent.h"
#include "CodexMainApprovalContent.h"
#include "CodexWorkerReviewContent.h"
#include "QtTestSupport.h"

using namespace AttentionFixtures;

namespace {

// The id has to be "approval|" followed by the approval's id: with another id the notice gets the
// banner even while mainApprovalID names a held approval.
CodexAttentionNotice mainNotice(const std::string& approval = "M1") {
  CodexAttentionNotice n;
  n.id = QString::fromStdString("approval|" + approval);
  n.rootID = "R1";
  n.title = "Lead session needs approval";
  n.message = "Bash wants to run a command";
  n.project = QString::fromStdString(project);
  n.mainApprovalID = QString::fromStdString(approval);
  return n;
}

// The approval's id goes into the notice id alone, as in "worker|W1|A1"; no other field set here
// carries it. That is how a notice for A1 is told from a newer request A2 of the same worker.
CodexAttentionNotice workerNotice(const std::string& worker = "W1", const std::string& approval = "A1") {
  CodexAttentionNotice n;
  n.id = QString::fromStdString("worker|" + worker + "|" + approval);
  n.rootID = "R1";
  n.workerID = QString::fromStdString(worker);
  n.title = "reviewer needs approval";
  n.message = "run tests";
  n.project = QString::fromStdString(project);
  return n;
}

// The coordinator as the content reaches it, recording every call.
struct FakeTeam {
  Published<CodexSnapshot> snapshot;
  // Stands for the notice the controller shows at the moment. It starts empty, so a click on the
  // banner's open button leads to no call until a test sets it.
  std::optional<CodexAttentionNotice> controllerNotice;
  // One string for each call, in the order of the clicks, so comparing the whole list also catches
  // a call too many.
  std::vector<std::string> calls;
  CodexTeam team;

  // The callbacks hold `this` and the team points at this object's snapshot, so a FakeTeam must
  // stay where it was built: a copy's callbacks would still record into the first one.
  FakeTeam() {
    team.snapshot = &snapshot;
    // Dismissing is recorded and nothing more. The notice stays set in the content, which lets a
    // test go on with the same notice afterwards.
    team.dismissAttention = [this](const QString& id) { calls.push_back("dismiss " + id.toStdString()); };
    team.approveMain = [this](const std::string& id, bool allow) {
      calls.push_back("approveMain " + id + (allow ? " allow" : " deny"));
    };
    team.approve = [this](const std::string& w, const std::string& a, bool allow) {
      calls.push_back("approve " + w + " " + a + (allow ? " allow" : " deny"));
    };
    team.cancel = [this](const std::string& w) { calls.push_back("cancel " + w); };
    team.shownNotice = [this] { return controllerNotice; };
    team.open = [this](const CodexAttentionNotice& n) { calls.push_back("open " + n.id.toStdString()); };
  }
};

class CodexAttentionContentTest : public ::testing::Test {
 protected:
  // The application object has to exist before the first widget is made, so testApplication()
  // comes first.
  void SetUp() override {
    testApplication();
    content = std::make_unique<CodexAttentionContent>(&fake.team, nullptr);
    content->resize(442, 160);
    content->show();
  }
  // Draining the events lets the content take in the new snapshot before the test looks at it.
  void publish(CodexSnapshot s) {
    fake.snapshot.set(std::move(s));
    drainEvents();
  }
  static CodexSnapshot withMain(CodexMainApproval a) {
    CodexSnapshot s = team();
    s.mainApprovals = {std::move(a)};
    return s;
  }
  static CodexSnapshot withWorker(CodexWorker w) {
    CodexSnapshot s = team();
    s.workers = {std::move(w)};
    return s;
  }

  // The order of these two members matters: they are destroyed in reverse, so the content, which
  // was given a pointer to fake.team, goes before the team does.
  FakeTeam fake;
  std::unique_ptr<CodexAttentionContent> content;
};

}  // namespace

TEST(CodexAttentionPresentation, ACardOnlyWhileTheNoticesVeryRequestCanBeAnswered) {
  using P = CodexAttentionContent;
  // The index in the variant tells the views apart: 0 for the banner, 1 for the lead card, 2 for
  // the worker card. The expected numbers in the cases below are these.
  auto kind = [](const P::Presentation& p) { return p.index(); };  // banner, main, worker
  CodexSnapshot mains = team();
  // The notice's approval M1 stands second, so looking at the first approval alone would wrongly
  // give the banner.
  mains.mainApprovals = {mainApproval("M0"), mainApproval("M1")};
  CodexWorker described = approvalWorker("W1", "A1");
  CodexWorker blank = described;
  blank.approvalDescription = "  \n ";
  CodexWorker missing = described;
  missing.approvalDescription.reset();
  CodexWorker subagent = approvalWorker("W1", "A1", false);
  CodexWorker working = described;
  working.phase = CodexWorkerPhase::working;
  // The worker still waits with a full description here; the root's phase is the one thing that
  // turns the card into a banner.
  CodexSnapshot disconnectedRoot = team({root("R1", "Disconnected")});
  disconnectedRoot.workers = {described};

  struct Case {
    const char* name;
    CodexSnapshot snapshot;
    CodexAttentionNotice notice;
    size_t expected;
  };
  auto workers = [](std::vector<CodexWorker> w) {
    CodexSnapshot s = team();
    s.workers = std::move(w);
    return s;
  };
  // M1 is still held and mainApprovalID still names it, so this case fails to get a card through
  // its id alone.
  CodexAttentionNotice foreignID = mainNotice("M1");
  foreignID.id = "main|R1|T1|Bash|k|1";
  const std::vector<Case> cases = {
      {"held approval", mains, mainNotice("M1"), 1},
      {"approval gone", team(), mainNotice("M1"), 0},
      {"id not the approval's", mains, foreignID, 0},
      {"described worker", workers({described}), workerNotice(), 2},
      {"blank description", workers({blank}), workerNotice(), 0},
      {"missing description", workers({missing}), workerNotice(), 0},
      {"not owned", workers({subagent}), workerNotice(), 0},
      {"left the approval", workers({working}), workerNotice(), 0},
      {"new approval id", workers({approvalWorker("W1", "A2")}), workerNotice("W1", "A1"), 0},
      {"root disconnected", disconnectedRoot, workerNotice(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(kind(P::presentation(c.snapshot, c.notice)), c.expected) << c.name;

  // A decision counts as sent when both the worker and the approval match: the pair W1 and A1 sets
  // submitting, while W1 with A0 leaves the new request open to an answer.
  CodexSnapshot sent = workers({described});
  sent.submittedApprovals = {{"W1", "A1"}};
  EXPECT_TRUE(std::get<P::WorkerCard>(P::presentation(sent, workerNotice())).submitting);
  sent.submittedApprovals = {{"W1", "A0"}};  // an earlier request's decision
  EXPECT_FALSE(std::get<P::WorkerCard>(P::presentation(sent, workerNotice())).submitting);
}

TEST_F(CodexAttentionContentTest, TheLeadCardDecidesOnceAndTurnsIntoTheBannerWhenAnswered) {
  // With the approval already in the snapshot, setting the notice brings up the card at once.
  publish(withMain(mainApproval("M1")));
  content->setNotice(mainNotice("M1"));
  CodexMainApprovalContent* card = content->mainCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->header().title().text(), "Tovik Team · tovik");
  EXPECT_EQ(card->header().status().text(), "Needs you");
  EXPECT_EQ(card->requestView().toPlainText(), "rm -rf build");
  (&card->decisions().allow())->click();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"approveMain M1 allow"});

  CodexMainApproval sent = mainApproval("M1");
  // From here the decision is on its way: the card stays, but neither button may send a second
  // answer.
  sent.submitted = true;
  publish(withMain(sent));
  ASSERT_EQ(content->mainCard(), card);  // the same card, updated
  EXPECT_EQ(card->header().status().text(), "Sending decision");
  EXPECT_FALSE(card->decisions().allow().isEnabled());
  EXPECT_FALSE(card->decisions().decline().isEnabled());
  (&card->decisions().decline())->click();
  // Qt ignores click() on a disabled button, so the one call from before is still the only one.
  EXPECT_EQ(fake.calls.size(), 1u);

  publish(team());  // answered: the approval left the snapshot
  ASSERT_NE(content->banner(), nullptr);
  EXPECT_EQ(content->banner()->openButton().text(), "Open workspace");
  // The notice was never taken away, so the returning approval is enough to bring the card back
  // without another setNotice().
  publish(withMain(mainApproval("M1")));  // held again while the notice shows
  EXPECT_NE(content->mainCard(), nullptr);
}

TEST_F(CodexAttentionContentTest, BackAndTheBannersCrossDismissAndNeverAnswer) {
  publish(withMain(mainApproval("M1")));
  content->setNotice(mainNotice("M1"));
  ASSERT_NE(content->mainCard(), nullptr);
  // findChild() gives the first tool button it meets in the header; the accessible name below
  // confirms that it is the Back button.
  auto* back = content->mainCard()->header().findChild<QToolButton*>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->accessibleName(), "Back to Team");
  (back)->click();

  publish(team());
  CodexAttentionBanner* banner = content->banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->dismissButton().accessibleName(), "Dismiss notice");
  EXPECT_EQ(banner->dismissButton().toolTip(), "Dismiss this notice");
  (&banner->dismissButton())->click();
  // Two dismissals of the same notice, one from Back and one from the cross, and no approveMain
  // between them: leaving a request must not count as an answer to it.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"dismiss approval|M1", "dismiss approval|M1"}));
}

TEST_F(CodexAttentionContentTest, TheBannerOpensOnlyWhileTheControllerStillShowsThatNotice) {
  // No snapshot was published, so there is no request to answer and the worker's notice falls back
  // to the banner.
  content->setNotice(workerNotice());
  CodexAttentionBanner* banner = content->banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->openButton().text(), "Review");
  EXPECT_EQ(banner->headline().text(), "reviewer needs approval");
  (&banner->openButton())->click();  // the controller shows nothing
  // The controller has moved on to another worker's notice. Opening now would lead to a request
  // other than the one the banner names, so the click must do nothing.
  fake.controllerNotice = workerNotice("W2", "A9");
  (&banner->openButton())->click();  // another notice
  EXPECT_TRUE(fake.calls.empty());
  fake.controllerNotice = workerNotice();
  (&banner->openButton())->click();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"open worker|W1|A1"});

  // The reminder keeps the id of the first notice. The test goes on using the same banner pointer,
  // so it relies on the banner being updated in place rather than replaced.
  CodexAttentionNotice reminder = workerNotice();
  reminder.isReminder = true;
  content->setNotice(reminder);
  EXPECT_EQ(banner->headline().text(), "Still needs your approval");
  EXPECT_EQ(banner->message().text(), "run tests");
}

TEST_F(CodexAttentionContentTest, TheWorkerCardAnswersItsOwnApprovalAndDisablesWhileSubmitting) {
  CodexWorker worker = approvalWorker("W1", "A1");
  worker.color = "#6FA8DC";
  publish(withWorker(worker));
  content->setNotice(workerNotice());
  CodexWorkerReviewContent* card = content->workerCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->header().title().text(), "reviewer");
  EXPECT_EQ(card->header().status().text(), "Needs you");
  EXPECT_EQ(card->projectLine().text(), "Tovik Team · tovik");
  EXPECT_EQ(card->requestView().toPlainText(), "run tests");
  EXPECT_TRUE(card->decisions().isVisibleTo(card));
  // The stop button and the decisions take turns: while the request can be answered, stopping is
  // not offered.
  EXPECT_FALSE(card->stopButton().isVisibleTo(card));
  (&card->decisions().decline())->click();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"approve W1 A1 deny"});

  // A worker itself has no submitted flag in this test; the snapshot's list of submitted pairs
  // tells the card that the decision was sent.
  CodexSnapshot sent = withWorker(worker);
  sent.submittedApprovals = {{"W1", "A1"}};
  publish(sent);
  EXPECT_EQ(card->header().status().text(), "Sending decision");
  EXPECT_FALSE(card->decisions().allow().isEnabled());
}

TEST_F(CodexAttentionContentTest, ASnapshotThatChangesNothingShownKeepsScrollAndSelection) {
  CodexMainApproval long_ = mainApproval("M1");
  for (int i = 0; i < 200; ++i) long_.details += "\nline " + std::to_string(i);
  publish(withMain(long_));
  content->setNotice(mainNotice("M1"));
  CodexMainApprovalContent* card = content->mainCard();
  ASSERT_NE(card, nullptr);
  QScrollBar* bar = card->requestView().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);  // a long request scrolls inside the card
  bar->setValue(bar->maximum() / 2);
  QTextCursor cursor = card->requestView().textCursor();
  // Selects positions 5 to 40, which are the 35 characters checked below; a line break counts as
  // one.
  cursor.setPosition(5);
  cursor.setPosition(40, QTextCursor::KeepAnchor);
  card->requestView().setTextCursor(cursor);
  // Read after the cursor is set, because setTextCursor() may itself scroll the view to the
  // cursor.
  const int at = bar->value();

  // The snapshot differs in its message, which the card does not show. Filling the request view
  // anew would lose the reader's place and selection, so the card must leave an unchanged text
  // alone.
  CodexSnapshot other = withMain(long_);
  other.message = "something elsewhere changed";
  publish(other);
  EXPECT_EQ(content->mainCard(), card);
  EXPECT_EQ(bar->value(), at);
  EXPECT_EQ(card->requestView().textCursor().selectedText().size(), 35);
  const int buttonsY = card->decisions().geometry().y();
  EXPECT_LE(card->decisions().geometry().bottom(), card->height());  // the buttons stay in place
  EXPECT_EQ(buttonsY, card->decisions().geometry().y());
}

TEST_F(CodexAttentionContentTest, AHostileRequestShowsEveryCharacterAsText) {
  std::string details = "<b>bold</b> <img src=x> \u202eevil\u202c \x1b[2J";
  // The length is given because the text holds a NUL: without it the string would end after "nul"
  // instead of having 8 bytes.
  details += std::string("nul\0here", 8);
  while (details.size() < 12000) details += " ab\u2067cd";
  publish(withMain(CodexMainApproval{"M1", "R1", "T1", "Bash", "k", details, start, false}));
  content->setNotice(mainNotice("M1"));
  ASSERT_NE(content->mainCard(), nullptr);
  // Direction controls appear as their code point in brackets, and ESC and NUL as their visible
  // symbols, so a request cannot reorder or hide part of what the person is asked to allow. The
  // tags stay readable as text.
  const QString shown = content->mainCard()->requestView().toPlainText();
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8(
      "<b>bold</b> <img src=x> \u27e8U+202E\u27e9evil\u27e8U+202C\u27e9 \u241b[2Jnul\u2400here")))
      << shown.left(80).toStdString();
  EXPECT_FALSE(shown.contains(QChar(0x202E)));
  EXPECT_FALSE(shown.contains(QChar(0x2067)));
  EXPECT_FALSE(shown.contains(QChar(0)));
  // Counting the markers shows that the long text was not cut. The beginning takes 47 bytes in
  // UTF-8 and each added piece 8, so the loop adds 1495 pieces, each with one U+2067, and ends at
  // 12007 bytes.
  EXPECT_EQ(content->mainCard()->requestView().document()->toRawText().count(QStringLiteral("\u27e8U+2067\u27e9")),
            QString::fromUtf8(details).count(QChar(0x2067)));
}

TEST_F(CodexAttentionContentTest, WorkerDetailsByPhaseAndStopOnlyForActiveOwnedWorkers) {
  // A blank request offers no decision: the stop button instead.
  CodexWorker blank = approvalWorker("W1", "A1");
  blank.approvalDescription = " \n";
  const QString shownNotice = "worker|W1|A1";
  // This one card shows each worker in turn, so every show() must also undo what the worker before
  // it left visible.
  CodexWorkerReviewContent card(nullptr, {});
  card.resize(442, 144);
  card.show(blank, project, false);
  // isVisibleTo() asks whether a part would be seen if the card were, so the checks do not depend
  // on the card being on the screen.
  EXPECT_TRUE(card.unavailable().isVisibleTo(&card));
  EXPECT_EQ(card.unavailable().text(), "Request details unavailable. No permission granted.");
  EXPECT_FALSE(card.decisions().isVisibleTo(&card));
  EXPECT_TRUE(card.stopButton().isVisibleTo(&card));

  struct Case {
    const char* name;
    CodexWorkerPhase phase;
    bool owned;
    bool stop;
  };
  const std::vector<Case> cases = {
      {"working", CodexWorkerPhase::working, true, true},
      {"queued", CodexWorkerPhase::queued, true, true},
      {"subagent working", CodexWorkerPhase::working, false, false},
      {"subagent approval", CodexWorkerPhase::approval, false, false},
      {"ready", CodexWorkerPhase::ready, true, false},
      {"failed", CodexWorkerPhase::failed, true, false},
  };
  for (const auto& c : cases) {
    // The worker keeps its approval id and description in each phase, so a card that went by those
    // alone would wrongly offer the decisions to a worker that is already working or done.
    CodexWorker w = approvalWorker("W1", "A1", c.owned);
    w.phase = c.phase;
    card.show(w, project, false);
    EXPECT_EQ(card.stopButton().isVisibleTo(&card), c.stop) << c.name;
    EXPECT_FALSE(card.decisions().isVisibleTo(&card)) << c.name;
  }

  CodexWorker ready;
  ready.id = "W2";
  // Markup in a role must be shown as typed, hence the check for the plain text format below.
  ready.role = "<i>writer</i>";
  ready.phase = CodexWorkerPhase::ready;
  ready.owned = true;
  ready.progress = "Done";
  ready.result = "All tests pass.\nSee diff.";
  ready.assignment = "Fix the parser";
  ready.worktree = "/tmp/wt/W2";
  ready.revision = 3;
  // Without a project the line that names it is hidden rather than left empty.
  card.show(ready, std::nullopt, false);
  EXPECT_EQ(card.header().title().text(), "<i>writer</i>");
  EXPECT_EQ(card.header().title().textFormat(), Qt::PlainText);
  EXPECT_FALSE(card.projectLine().isVisibleTo(&card));
  EXPECT_EQ(card.detail(1).value().text(), "All tests pass.\nSee diff.");
  EXPECT_TRUE(card.detail(1).value().textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(card.revision().text(), "Assignment revision 3");
  EXPECT_FALSE(card.stopButton().isVisibleTo(&card));

  // A worker left from before, with no result set: its result row is hidden, while the row with
  // its worktree stays, so that the person can still find the work.
  CodexWorker kept;
  kept.phase = CodexWorkerPhase::disconnected;
  kept.progress = "Previous worker; worktree retained";
  kept.worktree = "/tmp/wt/old";
  card.show(kept, project, false);
  EXPECT_EQ(card.header().status().text(), "Saved");
  EXPECT_TRUE(card.detail(3).isVisibleTo(&card));
  EXPECT_EQ(card.detail(3).value().text(), "/tmp/wt/old");
  EXPECT_FALSE(card.detail(1).isVisibleTo(&card));
}

TEST_F(CodexAttentionContentTest, AVeryLongFolderNameStaysOnOneLine) {
  CodexAttentionNotice n = workerNotice();
  n.project = "/srv/" + QString(300, 'x');
  content->setNotice(n);
  QLabel& line = content->banner()->project();
  EXPECT_FALSE(line.wordWrap());
  EXPECT_LE(line.width(), content->width());
  // Less than two lines of the label's font leaves room for some padding but not for a second line
  // of text.
  EXPECT_LE(line.height(), 2 * QFontMetrics(line.font()).height());
}
