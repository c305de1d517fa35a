// A headless run prints each agent-team message once as it comes, on its own line.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CodexCoordinator.h"
#include "HeadlessReporter.h"
#include "QtTestSupport.h"
#include "TestPipe.h"

namespace {

TEST(HeadlessReporter, PrintsEachNewMessageOnceAsItComes) {
  testApplication();
  CodexCoordinator::Services services;
  services.paths = CodexBridgePaths::forHome(std::filesystem::temp_directory_path());
  CodexCoordinator coordinator(std::move(services));

  TestPipe out;
  {
    HeadlessReporter reporter(coordinator, out.write);
    // The hub's message, beside the coordinator's own.
    auto show = [&](std::vector<std::string> said, std::optional<std::string> message) {
      CodexSnapshot s = coordinator.snapshot();
      s.connectionMessages = std::move(said);
      s.message = std::move(message);
      coordinator.snapshot.set(s);
    };
    auto say = [&](std::optional<std::string> message) { show({}, std::move(message)); };
    say("Workspace not connected");
    say("Workspace not connected");  // the same message again is not new
    CodexSnapshot other = coordinator.snapshot();
    other.connectedProject = "/p";
    coordinator.snapshot.set(other);  // another change, same message
    say(std::nullopt);
    say("");
    say("Another Tovik coordinator is already connected.");
    say("Workspace not connected");
    say("two\nlines");
    // Several at once: each is printed as it comes, once, however many
    // snapshots carry it.
    show({}, "Review the hooks.");
    show({"Moved here."}, "Review the hooks.");
    show({"Moved here.", "Connect failed."}, "Review the hooks.");
    show({"Moved here.", "Connect failed."}, std::nullopt);
    show({"Connect failed."}, "Moved here.");  // said by the hub now: still not new
    reporter.toldElsewhere("Told on standard error.");
    show({"Connect failed.", "Told on standard error."}, std::nullopt);
  }
  const std::string printed = out.drain();
  EXPECT_EQ(printed,
            "Workspace not connected\n"
            "Another Tovik coordinator is already connected.\n"
            "Workspace not connected\n"
            "two lines\n"
            "Review the hooks.\n"
            "Moved here.\n"
            "Connect failed.\n");
}

}  // namespace
