// The hub's state file over a run and a restart of the app: every changed
// publication saves the durable part before the main thread sees it, the
// next run shows the previous roots and workers as history, and a damaged
// or foreign file neither crashes the start nor stops the next good write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

// Most tests drive a hub through HubHarness, then compare metadata.json as read from disk with the
// snapshot that the main-thread stub applied last. A restart is played by destroying the first
// harness while keeping its shared home directory and starting another hub on the same path.
// busyRun supplies the state worth saving: a root, an owned worker with an open approval, a
// subagent row and a manual review switch. Damage is tested by writing prepared bytes to the path
// before a hub is built on it.
const std::string t1 = turnAt(1'700'000'001'000);
// One second after t1, so a prompt with t2 counts as a newer turn of the same root.
const std::string t2 = turnAt(1'700'000'002'000);
// The reply to a hook that hands out no capability. Replies are compared as whole objects, so the
// capability key has to be there and null.
const CodexJSON noContext{{"context", ""}, {"capability", nullptr}};

// Reads the disk anew at each call. After h.ok() has returned, the file already holds that
// operation's changes, because a reply leaves after its publication was saved and applied.
CodexJSON stateFile(const HubHarness& h) { return CodexJSON::decode(readFile(h.home.bridge().metadata())); }

// A lead with one worker that started, reported a worktree and asked for
// approval, a subagent row, and manual review switched on.
struct BusyRun {
  // Id handed out by "reserve"; a later run still knows the worker by it.
  std::string worker;
  // Id of an approval left undecided, so that a restart finds one open.
  std::string approvalID;
};

// The order counts. The prompt yields the capability that "reserve" has to present, and "approval"
// comes after "update", so the worker ends in phase "approval" with its worktree already recorded.
BusyRun busyRun(HubHarness& h) {
  BusyRun run;
  const std::string capability = *h.prompt("s1", t1)["capability"].stringValue();
  // Turn and revision have to match the root as the prompt left it: t1 is its first turn, hence
  // revision 1.
  run.worker = *h.ok("reserve", CodexJSON{{"root", "s1"},
                                          {"capability", capability},
                                          {"turn", t1},
                                          {"revision", 1},
                                          {"readOnly", false},
                                          {"role", "Tester"},
                                          {"assignment", "Run the tests."}})["worker"]
                    .stringValue();
  h.ok("control", CodexJSON{{"worker", run.worker}});
  h.ok("update", CodexJSON{{"worker", run.worker},
                           {"phase", "working"},
                           {"progress", "Reading"},
                           {"result", "so far"},
                           {"worktree", "/tmp/wt-1"}});
  run.approvalID = *h.ok("approval", CodexJSON{{"worker", run.worker}, {"description", "rm -rf build"}})["approvalID"]
                        .stringValue();
  // Adds a second worker row that the hub learned of from a hook and did not reserve itself; it is
  // saved with "owned" false.
  h.ok("hook", h.event("SubagentStart", "s1", {{"turn_id", t1}, {"agent_id", "agent-7"}}));
  // get() returns once the hub has run the call, wait() once the publication it started is
  // finished, so a caller may read h.main.last() straight away.
  h.hub.setManualReview("s1", true).get().wait();
  return run;
}

// Lists names of files and folders alike. They are sorted because directory_iterator promises no
// order, and the callers compare complete lists.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(HubStateFile, EveryChangedPublicationSavesTheDurablePart) {
  HubHarness h;
  // The forced first publication saved the fresh state.
  EXPECT_EQ(stateFile(h), (CodexJSON{{"project", h.project()},
                                     {"roots", CodexJSON::array()},
                                     {"workers", CodexJSON::array()},
                                     {"manualReviewRoots", CodexJSON::array()}}));
  // The mask keeps the set-id and sticky bits in the comparison too, so the mode must be exactly
  // read and write for the owner.
  EXPECT_EQ(modeOf(h.home.bridge().metadata()) & 07777, 0600u);

  const BusyRun run = busyRun(h);
  // s0 arrives after s1 and is switched on after it. The saved order s0, s1 therefore shows
  // sorting; order of arrival would give s1, s0.
  h.ok("hook", h.event("SessionStart", "s0"));
  h.hub.setManualReview("s0", true).get().wait();
  const CodexSnapshot shown = h.main.last();
  const CodexJSON saved = stateFile(h);
  // The roots as they are; switches sorted.
  CodexJSON::Array roots;
  for (const auto& root : shown.roots) roots.push_back(root.toJSON());
  EXPECT_EQ(saved["roots"], CodexJSON(roots));
  EXPECT_EQ(saved["manualReviewRoots"], CodexJSON::array({"s0", "s1"}));
  // No texts of the workers: assignment, progress, result, approval.
  ASSERT_EQ(saved["workers"].arrayValue()->size(), 2u);
  // A whole-object comparison: assignment and progress stay as empty strings, while result and the
  // approval's keys must be missing altogether. A new field in the saved worker has to be added
  // here.
  EXPECT_EQ(saved["workers"].arrayValue()->at(0), (CodexJSON{{"id", run.worker},
                                                            {"rootID", "s1"},
                                                            {"role", "Tester"},
                                                            {"assignment", ""},
                                                            {"phase", "approval"},
                                                            {"color", "#A8BCFF"},
                                                            {"progress", ""},
                                                            {"worktree", "/tmp/wt-1"},
                                                            {"revision", 1},
                                                            {"owned", true}}));
  EXPECT_EQ(saved["workers"].arrayValue()->at(1)["id"], CodexJSON("agent-7"));
  EXPECT_EQ(saved["workers"].arrayValue()->at(1)["owned"], CodexJSON(false));
  EXPECT_EQ(h.inspect([](const CodexHub& hub) { return hub.stateFileFailure(); }), std::nullopt);
  // Only the app's own files: no temporary file left over.
  EXPECT_EQ(filesIn(h.home.bridge().directory),
            (std::vector<std::string>{"bridge.lock", "bridge.sock", "bridge.token", "metadata.json"}));
}

TEST(HubStateFile, OnlyAChangeOrAForcedPublicationWrites) {
  HubHarness h;
  h.prompt("s1", t1);
  // With the file gone, its return is the sign of a write; an unchanged file could not tell a
  // skipped save from a repeated one.
  fs::remove(h.home.bridge().metadata());
  h.ok("manual_end", CodexJSON{{"request", "r"}, {"lease", "l"}});  // succeeds, changes nothing
  h.hub.publish(false).get().wait();
  EXPECT_FALSE(fs::exists(h.home.bridge().metadata()));

  // A forced publication reaches the main thread exactly once more, although nothing changed since
  // the last one.
  const size_t applied = h.main.appliedCount();
  h.hub.publish(true).get().wait();
  EXPECT_EQ(h.main.appliedCount(), applied + 1);
  ASSERT_TRUE(fs::exists(h.home.bridge().metadata()));
  // The file is written as a whole from the current state, so the root prompted before the removal
  // is in it again.
  EXPECT_EQ(stateFile(h)["roots"].arrayValue()->size(), 1u);

  // A refused operation writes nothing either.
  fs::remove(h.home.bridge().metadata());
  EXPECT_EQ(h.error("control", CodexJSON{{"worker", "nobody"}}), "Unknown Tovik worker.");
  EXPECT_FALSE(fs::exists(h.home.bridge().metadata()));
}

TEST(HubStateFile, ARestartShowsThePreviousRunAsHistory) {
  // Held by pointer so that the first run can be ended before the second starts on the same home.
  auto first = std::make_unique<HubHarness>();
  const BusyRun run = busyRun(*first);
  const CodexSnapshot before = first->main.last();
  // Keeps the temporary home alive; otherwise it would go with the first harness and take the
  // state file along.
  auto home = first->sharedHome;
  first.reset();  // the app quits without a clean shutdown

  HubHarness h(home);
  const CodexSnapshot after = h.main.last();
  EXPECT_EQ(after.message, std::string(CodexHub::waitingMessage));
  EXPECT_EQ(after.manualReviewRoots, std::set<std::string>{"s1"});
  ASSERT_EQ(after.roots.size(), 1u);
  // Starts from the root as last shown and changes one field, so the turn, revision and all else
  // compared must survive the restart.
  CodexRoot expectedRoot = before.roots[0];
  expectedRoot.phase = "Disconnected";
  EXPECT_EQ(after.roots[0], expectedRoot);

  ASSERT_EQ(after.workers.size(), 2u);
  // Both rows, the owned worker and the subagent, get the same treatment: the phase and progress
  // are replaced, the texts and the approval are gone, and the rest is equal.
  for (size_t i = 0; i < 2; ++i) {
    CodexWorker expected = before.workers[i];
    expected.phase = CodexWorkerPhase::disconnected;
    expected.progress = "Previous worker; worktree retained";
    expected.assignment = "";
    expected.result.reset();
    expected.approvalDescription.reset();
    expected.approvalID.reset();
    EXPECT_EQ(after.workers[i], expected) << i;
  }
  // Stated on its own because the expected worker is copied from the first run: two missing
  // worktrees would also compare equal.
  EXPECT_EQ(after.workers[0].worktree, "/tmp/wt-1");
  EXPECT_TRUE(after.activeWorkers().empty());
  EXPECT_TRUE(after.submittedApprovals.empty());

  // A runtime that outlived the old app is told to stop; no capability
  // survives, and the restored root gives no context until a new prompt.
  EXPECT_EQ(h.ok("control", CodexJSON{{"worker", run.worker}})["cancel"], CodexJSON(true));
  EXPECT_EQ(h.ok("hook", h.event("SessionStart", "s1")), noContext);
  // The approval id was not restored, so a late decision for it finds nothing to submit.
  h.hub.decide(run.worker, run.approvalID, true).get().wait();
  EXPECT_TRUE(h.main.last().submittedApprovals.empty());

  const CodexJSON context = h.prompt("s1", t2);
  // The restored root kept revision 1 from turn t1, and the new turn t2 makes it 2. The comma ends
  // the number, so 20 would not match.
  EXPECT_THAT(*context["context"].stringValue(), ::testing::HasSubstr("turn=" + t2 + ", revision=2,"));
  EXPECT_EQ(h.main.last().roots[0].phase, "Working");
  EXPECT_FALSE(h.main.last().roots[0].paused);
}

TEST(HubStateFile, ADisconnectedRunIsNotRestored) {
  auto first = std::make_unique<HubHarness>();
  busyRun(*first);
  // Disconnecting publishes an emptied state over the busy one, so a later start with the same
  // project finds no roots to show.
  first->hub.setProject(std::nullopt).get().wait();
  EXPECT_TRUE(stateFile(*first)["project"].isNull());
  EXPECT_EQ(stateFile(*first)["roots"].arrayValue()->size(), 0u);
  auto home = first->sharedHome;
  first.reset();

  HubHarness h(home);
  EXPECT_TRUE(h.main.last().roots.empty());
}

TEST(HubStateFile, DamagedOrForeignFilesRestoreNothingAndStayUntilTheFirstPublication) {
  auto first = std::make_unique<HubHarness>();
  busyRun(*first);
  const std::string project = first->project();
  const fs::path path = first->home.bridge().metadata();
  const std::string good = readFile(path);
  auto home = first->sharedHome;
  // The first hub has to be gone before the file is overwritten, or it would share the path with
  // the hubs under test.
  first.reset();

  CodexJSON json = CodexJSON::decode(good);
  // Edits a fresh copy each time, so the cases do not add up, and returns the encoded bytes.
  auto edited = [&](const std::function<void(CodexJSON::Object&)>& edit) {
    CodexJSON copy = json;
    edit(*copy.objectValue());
    return copy.encode();
  };
  // The garbage case passes length 12 (three raw bytes and nine characters) because a plain C
  // string would end at its leading zero byte and be empty. The nested case is 100,000 levels
  // deep, to catch a parser that recurses without limit. The last four decode well and fail on
  // content: one bad worker phase discards the roots as well.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"garbage", std::string("\x00\xff\xfe{[\"roots\"", 12) + std::string(5000, '\x9c')},
      {"empty", ""},
      {"a JSON array", "[]"},
      {"not UTF-8", "{\"project\":\"\xff\"}"},
      {"nested too deep", std::string(100000, '[') + std::string(100000, ']')},
      {"a worker in phase paused",
       edited([](auto& o) { (*o["workers"].arrayValue())[0].objectValue()->at("phase") = "paused"; })},
      {"no workers", edited([](auto& o) { o.erase("workers"); })},
      {"another project", edited([](auto& o) { o["project"] = "/elsewhere"; })},
      {"no project", edited([](auto& o) { o.erase("project"); })},
  };
  for (const auto& [name, bytes] : files) {
    writeFile(path, bytes);
    // Built without a harness, so nothing publishes and the bytes on disk can be compared after
    // the restore.
    CodexHub hub(project, path);
    auto restored = hub.inspect([](const CodexHub& x) {
      return std::make_tuple(x.state().roots.size(), x.state().workers.size(), x.manualReviews().enabledRoots.size(),
                             x.state().message);
    }).get();
    EXPECT_EQ(restored, std::make_tuple(size_t{0}, size_t{0}, size_t{0},
                                       std::optional<std::string>(CodexHub::waitingMessage)))
        << name;
    EXPECT_EQ(readFile(path), bytes) << name;  // left alone by the start
  }

  // The good file itself restores; one without switches restores none, and
  // a switch of a root that is not in the file is dropped.
  writeFile(path, edited([](auto& o) { o.erase("manualReviewRoots"); }));
  // The temporary hub lives until the end of the full expression, so get() has its answer before
  // the hub is destroyed.
  EXPECT_EQ(CodexHub(project, path).inspect([](const CodexHub& hub) { return hub.state().roots.size(); }).get(), 1u);
  EXPECT_TRUE(CodexHub(project, path)
                  .inspect([](const CodexHub& hub) { return hub.manualReviews().enabledRoots.empty(); })
                  .get());
  writeFile(path, edited([](auto& o) { o["manualReviewRoots"] = CodexJSON::array({"gone", "s1"}); }));
  EXPECT_EQ(CodexHub(project, path).inspect([](const CodexHub& hub) { return hub.manualReviews().enabledRoots; }).get(),
            std::set<std::string>{"s1"});
}

TEST(HubStateFile, AGarbledFileDoesNotStopTheNextGoodWrite) {
  auto home = std::make_shared<TempHome>();
  // The folder has to exist before the harness starts, since the broken file must already lie
  // there; its mode is set explicitly and not left to the umask.
  const fs::path directory = CodexBridgePaths::forHome(home->path()).directory;
  fs::create_directories(directory);
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace);
  writeFile(CodexBridgePaths::forHome(home->path()).metadata(), "{\"project\": \"/x\", \"roots\": [tru");
  {
    // The inner scope ends the first run, and with it the hub, before the next one opens the same
    // home.
    HubHarness h(home);
    EXPECT_TRUE(h.main.last().roots.empty());
    h.prompt("s1", t1);
    EXPECT_EQ(stateFile(h)["roots"].arrayValue()->size(), 1u);
  }
  HubHarness h(home);
  ASSERT_EQ(h.main.last().roots.size(), 1u);
  EXPECT_EQ(h.main.last().roots[0].id, "s1");
}

TEST(HubStateFile, AFailedWriteIsReportedAndTheNextChangeWritesAgain) {
  HubHarness h;
  const fs::path path = h.home.bridge().metadata();
  fs::remove(path);
  // A non-empty folder in the file's place makes the save fail even for a user whom permission
  // bits would not stop.
  fs::create_directories(path / "in-the-way");

  // The publication still reaches the main thread.
  EXPECT_NE(h.prompt("s1", t1)["capability"], CodexJSON());
  EXPECT_EQ(h.main.last().roots.size(), 1u);
  const auto failure = h.inspect([](const CodexHub& hub) { return hub.stateFileFailure(); });
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, ::testing::StartsWith("Could not save the agent team's state file: "));
  // The failed save cleaned up after itself; "metadata.json" in this list is the folder.
  EXPECT_EQ(filesIn(h.home.bridge().directory),
            (std::vector<std::string>{"bridge.lock", "bridge.sock", "bridge.token", "metadata.json"}));

  fs::remove_all(path);
  // The next change clears the failure and saves the full state, including s1, whose own save
  // failed: two roots.
  h.prompt("s2", t1);
  EXPECT_EQ(h.inspect([](const CodexHub& hub) { return hub.stateFileFailure(); }), std::nullopt);
  EXPECT_EQ(stateFile(h)["roots"].arrayValue()->size(), 2u);
}

TEST(HubStateFile, WithoutAStateFilePublishingWorksTheSame) {
  MainThreadStub main;
  // No path means nothing to restore and nothing to save, and a publication must not report that
  // as a failure.
  CodexHub hub("/p", std::nullopt);
  hub.setOnChange(main.binding()).get();
  hub.publish(true).get().wait();
  EXPECT_EQ(main.last().connectedProject, "/p");
  EXPECT_EQ(hub.inspect([](const CodexHub& h) { return h.stateFileFailure(); }).get(), std::nullopt);
}
