/*
 * Checks how text from outside becomes text a user can rely on, and which word and which answer
 * button a worker gets. Hidden characters are spelled out first, and folder names and titles build
 * on that. The status word depends on the phase and, for an interrupted worker, on its exact
 * progress text, while the approval check reads ownership, phase, id and description. The
 * functions are called directly with values made in the test, so the tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "CodexPresentation.h"
#include "CodexRoster.h"
#include "CodexVisibleText.h"

// Control characters below U+0020 and DEL become their visible control pictures: escape, 0x1b, is
// shown as U+241B. Other invisible or direction-changing characters are written as their code in
// angle brackets, such as U+202E, which could otherwise make a file name read backwards. Newline
// and tab stay because they lay out the text. Markup stays unescaped at this stage.
TEST(CodexVisibleText, HiddenCharactersAreShownAndEverythingElseIsKept) {
  struct Case {
    std::string in;
    QString out;
  };
  // The length 7 is needed for the row with the zero byte: three letters, the zero and three more.
  // Without it the string would end at "nul". The joiner inside the emoji is spelled out as well,
  // which splits it into its two parts, and a byte that is not valid UTF-8 turns into U+FFFD.
  const std::vector<Case> cases = {
      {"plain text, <b>bold</b> & <img src=x>", "plain text, <b>bold</b> & <img src=x>"},
      {"line\nfeed\tand tab", "line\nfeed\tand tab"},
      {std::string("nul\0end", 7), QString::fromUtf8("nul\u2400end")},
      {"esc\x1b[31mred", QString::fromUtf8("esc\u241b[31mred")},
      {"cr\rbell\a del\x7f", QString::fromUtf8("cr\u240dbell\u2407 del\u2421")},
      {"c1 \u0085 \u009b", QString::fromUtf8("c1 \u27e8U+0085\u27e9 \u27e8U+009B\u27e9")},
      {"rlo \u202e gnp.exe", QString::fromUtf8("rlo \u27e8U+202E\u27e9 gnp.exe")},
      {"isolate \u2066x\u2069 mark \u200f zw\u200b\u200d", QString::fromUtf8("isolate \u27e8U+2066\u27e9x\u27e8U+2069\u27e9 mark \u27e8U+200F\u27e9 zw\u27e8U+200B\u27e9\u27e8U+200D\u27e9")},
      {"sep\u2028para\u2029", QString::fromUtf8("sep\u27e8U+2028\u27e9para\u27e8U+2029\u27e9")},
      {"bom\ufeff tag \U000E0041", QString::fromUtf8("bom\u27e8U+FEFF\u27e9 tag \u27e8U+E0041\u27e9")},
      {"emoji 👩‍💻 ok", QString::fromUtf8("emoji 👩\u27e8U+200D\u27e9💻 ok")},
      {"bad \xff utf8", QString::fromUtf8("bad \ufffd utf8")},
  };
  for (const auto& c : cases) EXPECT_EQ(CodexVisibleText::shown(c.in), c.out) << c.in;
}

// A trailing slash is ignored when the last path component is taken, but the root directory has no
// component and stays "/". Titles spell out hidden characters in the folder name too.
TEST(CodexVisibleText, FolderNamesAndTooltipsAreShownPlain) {
  EXPECT_EQ(CodexVisibleText::folderName("/home/me/projects/tovik"), "tovik");
  EXPECT_EQ(CodexVisibleText::folderName("/home/me/projects/tovik/"), "tovik");
  EXPECT_EQ(CodexVisibleText::folderName("/"), "/");
  EXPECT_EQ(CodexVisibleText::teamTitle("/srv/a\u202eb"), QString::fromUtf8("Tovik Team · a\u27e8U+202E\u27e9b"));
  // Qt shows tooltips that look like HTML as rich text, so markup in the input has to be escaped
  // to appear literally. The check uses contains, which leaves room for a wrapper around the text.
  const QString tip = CodexVisibleText::toolTip("<b>x</b>");
  EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt;")) << tip.toStdString();
}

TEST(CodexRoster, StatusWordOfEveryPhaseAndOfAKeptWorker) {
  const std::vector<std::pair<CodexWorkerPhase, const char*>> words = {
      {CodexWorkerPhase::queued, "Queued"},     {CodexWorkerPhase::working, "Working"},
      {CodexWorkerPhase::thinking, "Thinking"}, {CodexWorkerPhase::searching, "Searching"},
      {CodexWorkerPhase::approval, "Needs you"}, {CodexWorkerPhase::ready, "Ready"},
      {CodexWorkerPhase::failed, "Failed"},     {CodexWorkerPhase::cancelled, "Stopped"},
      {CodexWorkerPhase::disconnected, "Interrupted"},
  };
  // A phase added to the list of all cases fails here until it gets a row with its word.
  ASSERT_EQ(words.size(), codexWorkerPhaseAllCases.size());
  for (auto [phase, word] : words) EXPECT_EQ(CodexRoster::status(phase), word);

  // The overload that takes a whole worker also reads the progress text, which the one taking a
  // phase cannot do.
  CodexWorker kept;
  kept.phase = CodexWorkerPhase::disconnected;
  kept.progress = "Previous worker; worktree retained";
  EXPECT_EQ(CodexRoster::status(kept), "Saved");
  kept.progress = "previous worker; worktree retained";  // exactly as written, nothing else
  EXPECT_EQ(CodexRoster::status(kept), "Interrupted");
  // The progress text counts only for a disconnected worker. With the same text, a failed one
  // still reads "Failed".
  kept.phase = CodexWorkerPhase::failed;
  kept.progress = "Previous worker; worktree retained";
  EXPECT_EQ(CodexRoster::status(kept), "Failed");
}

// The base worker can be answered, and the other rows spoil one condition each, so a failing row
// names the check that is missing. An absent id and an empty id are both refused, and so is a
// description made only of whitespace, including the line separator U+2028.
TEST(CodexPresentation, OnlyAnOwnedWorkerWithADescribedApprovalCanBeAnswered) {
  CodexWorker base;
  base.owned = true;
  base.phase = CodexWorkerPhase::approval;
  base.approvalID = "A1";
  base.approvalDescription = "run tests";
  struct Case {
    const char* name;
    std::function<void(CodexWorker&)> change;
    bool can;
  };
  const std::vector<Case> cases = {
      {"described", [](CodexWorker&) {}, true},
      {"subagent", [](CodexWorker& w) { w.owned = false; }, false},
      {"working", [](CodexWorker& w) { w.phase = CodexWorkerPhase::working; }, false},
      {"no id", [](CodexWorker& w) { w.approvalID.reset(); }, false},
      {"empty id", [](CodexWorker& w) { w.approvalID = ""; }, false},
      {"no description", [](CodexWorker& w) { w.approvalDescription.reset(); }, false},
      {"blank description", [](CodexWorker& w) { w.approvalDescription = " \n\t\u2028 "; }, false},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps one change from leaking into the next.
    CodexWorker w = base;
    c.change(w);
    EXPECT_EQ(CodexPresentation::canApprove(w), c.can) << c.name;
  }
}
