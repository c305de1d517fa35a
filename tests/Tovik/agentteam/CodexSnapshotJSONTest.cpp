// The whole snapshot as JSON, as a headless run prints it for programs that
// follow the team: every field, the texts the state file leaves out included.

#include <gtest/gtest.h>

#include "CodexSnapshot.h"

namespace {

// One entry in each list and a value in most optionals, while pinnedID and message stay unset. The
// values are distinct enough to show a field that was dropped or written under another key.
CodexSnapshot sample() {
  CodexSnapshot s;
  s.roots.push_back(CodexRoot{.id = "root-1",
                              .project = "/p",
                              .turnID = "turn-1",
                              .revision = 2,
                              .model = "m",
                              .phase = "Working",
                              .lastActivity = CodexDate{100.5},
                              .paused = false,
                              .workingDirectory = "/p"});
  CodexWorker w;
  w.id = "W-1";
  w.rootID = "root-1";
  w.role = "tester";
  w.assignment = "Run the tests";
  w.phase = CodexWorkerPhase::approval;
  w.color = "#A8BCFF";
  w.progress = "Needs approval: item/commandExecution/requestApproval";
  w.revision = 2;
  w.owned = true;
  // The line break matters: the test for one-line output relies on it.
  w.approvalDescription = "Command: make test\nAction: command";
  w.approvalID = "A-1";
  s.workers.push_back(w);
  s.focusID = "root-1";
  s.connectedProject = "/p";
  s.mainReviews.push_back(CodexMainReview{.rootID = "root-1",
                                          .turnID = "turn-1",
                                          .tool = "Bash",
                                          .key = std::string(64, 'a'),
                                          .createdAt = CodexDate{7},
                                          .occurrence = "",
                                          .isExact = true});
  // Pairs the worker's ID with the approvalID set on that worker above.
  s.submittedApprovals["W-1"] = "A-1";
  s.mainApprovals.push_back(CodexMainApproval{.id = "M-1",
                                              .rootID = "root-1",
                                              .turnID = "turn-1",
                                              .tool = "Bash",
                                              .key = std::string(64, 'a'),
                                              .details = "ls /tmp",
                                              .createdAt = CodexDate{8},
                                              .submitted = false});
  // Given out of order on purpose, since the JSON is expected to list them sorted.
  s.manualReviewRoots = {"root-2", "root-1"};
  return s;
}

}  // namespace

TEST(CodexSnapshotJSON, CarriesEveryFieldWithTheTexts) {
  const CodexSnapshot s = sample();
  const CodexJSON json = s.toJSON();
  // Stops the test before at(0) below could throw on an empty array.
  ASSERT_EQ(json["roots"].arrayValue()->size(), 1u);
  EXPECT_EQ(CodexRoot::fromJSON(json["roots"].arrayValue()->at(0)), s.roots[0]);
  ASSERT_EQ(json["workers"].arrayValue()->size(), 1u);
  EXPECT_EQ(CodexWorker::fromJSON(json["workers"].arrayValue()->at(0)), s.workers[0]);  // review text included
  EXPECT_EQ(json["focusID"], CodexJSON("root-1"));
  EXPECT_EQ(json["connectedProject"], CodexJSON("/p"));
  // Written as an object from worker ID to approval ID, not as a list of pairs.
  EXPECT_EQ(json["submittedApprovals"], CodexJSON({{"W-1", "A-1"}}));
  EXPECT_EQ(json["manualReviewRoots"], CodexJSON::array({"root-1", "root-2"}));
  // Dates become plain numbers, so CodexDate{7} is written as 7. The occurrence is no optional and
  // stays in the object even when it is empty.
  EXPECT_EQ(json["mainReviews"].arrayValue()->at(0),
            CodexJSON({{"rootID", "root-1"}, {"turnID", "turn-1"}, {"tool", "Bash"}, {"key", std::string(64, 'a')},
                       {"createdAt", 7}, {"occurrence", ""}, {"isExact", true}}));
  // Unlike a review, an approval carries its own id and the details of the call, here "ls /tmp".
  EXPECT_EQ(json["mainApprovals"].arrayValue()->at(0),
            CodexJSON({{"id", "M-1"}, {"rootID", "root-1"}, {"turnID", "turn-1"}, {"tool", "Bash"},
                       {"key", std::string(64, 'a')}, {"details", "ls /tmp"}, {"createdAt", 8}, {"submitted", false}}));
}

TEST(CodexSnapshotJSON, AbsentOptionalsAreLeftOutAndTheTextIsOneLine) {
  const CodexJSON empty = CodexSnapshot{}.toJSON();
  // count tells a key that is missing from one that is present with a null value, which indexing
  // alone would not.
  for (const char* key : {"focusID", "pinnedID", "connectedProject", "message"}) {
    EXPECT_EQ(empty.objectValue()->count(key), 0u) << key;
  }
  // Empty collections are still written, so a reader finds an array or object there in any case
  // and only has to allow for missing optionals.
  EXPECT_EQ(empty["workers"], CodexJSON::array());
  EXPECT_EQ(empty["submittedApprovals"], CodexJSON::object());

  // The sample's approval description contains a line break. It must come out escaped, or a
  // program that reads one snapshot per line would see a broken one.
  const std::string line = sample().toJSON().encode(CodexJSON::sorted);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // Decoding the line gives the same JSON again, so the escaping loses nothing.
  EXPECT_EQ(CodexJSON::decode(line), sample().toJSON());
}
