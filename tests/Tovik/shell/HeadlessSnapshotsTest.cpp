// `--headless --snapshots`: every changed snapshot, whole, as one JSON line,
// for programs that follow the agent team of a headless Tovik.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "CodexCoordinator.h"
#include "HeadlessReporter.h"
#include "QtTestSupport.h"
#include "TestPipe.h"
#include "TovikCommandLine.h"

namespace {

TEST(HeadlessSnapshots, TheOptionWorksWithAndWithoutAWindow) {
  const auto options = TovikCommandLine::parse({"Tovik", "--headless", "--snapshots"}, "/");
  ASSERT_TRUE(std::holds_alternative<TovikCommandLine::Options>(options));
  EXPECT_TRUE(std::get<TovikCommandLine::Options>(options).snapshots);
  EXPECT_FALSE(std::get<TovikCommandLine::Options>(TovikCommandLine::parse({"Tovik", "--headless"}, "/")).snapshots);

  // With the island shown, a program can still follow the team.
  const auto alone = TovikCommandLine::parse({"Tovik", "--snapshots"}, "/");
  ASSERT_TRUE(std::holds_alternative<TovikCommandLine::Options>(alone));
  EXPECT_TRUE(std::get<TovikCommandLine::Options>(alone).snapshots);
  EXPECT_FALSE(std::get<TovikCommandLine::Options>(alone).headless);
}

TEST(HeadlessSnapshots, PrintsEachChangedSnapshotWholeOnOneLine) {
  testApplication();
  CodexCoordinator::Services services;
  services.paths = CodexBridgePaths::forHome(std::filesystem::temp_directory_path());
  CodexCoordinator coordinator(std::move(services));

  TestPipe out;
  CodexSnapshot waiting = coordinator.snapshot();
  {
    HeadlessReporter reporter(coordinator, out.write, HeadlessReporter::Output::snapshots);
    CodexWorker worker;
    worker.id = "W-1";
    worker.rootID = "root-1";
    worker.phase = CodexWorkerPhase::approval;
    worker.approvalDescription = "Command: rm -r build\nAction: command";
    waiting.workers.push_back(worker);
    coordinator.snapshot.set(waiting);
    coordinator.snapshot.set(waiting);  // unchanged: not printed again
    CodexSnapshot message = waiting;
    message.message = "Workspace not connected";
    coordinator.snapshot.set(message);
  }
  std::istringstream lines(out.drain());
  std::vector<CodexJSON> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(CodexJSON::decode(line));
  // The one already published when the reporter started, then two changes.
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[1], waiting.toJSON());
  EXPECT_EQ(printed[1]["workers"].arrayValue()->at(0)["approvalDescription"],
            CodexJSON("Command: rm -r build\nAction: command"));
  EXPECT_EQ(printed[2]["message"], CodexJSON("Workspace not connected"));
}

}  // namespace
