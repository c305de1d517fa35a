// A headless run prints each new agent-team message once, on its own line.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "CodexCoordinator.h"
#include "HeadlessReporter.h"
#include "QtTestSupport.h"
#include "TestPipe.h"

namespace {

TEST(HeadlessReporter, PrintsEachNewMessageOnce) {
  testApplication();
  CodexCoordinator::Services services;
  services.paths = CodexBridgePaths::forHome(std::filesystem::temp_directory_path());
  CodexCoordinator coordinator(std::move(services));

  TestPipe out;
  {
    HeadlessReporter reporter(coordinator, out.write);
    auto say = [&](std::optional<std::string> message) {
      CodexSnapshot s = coordinator.snapshot();
      s.message = std::move(message);
      coordinator.snapshot.set(s);
    };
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
  }
  const std::string printed = out.drain();
  EXPECT_EQ(printed,
            "Workspace not connected\n"
            "Another Tovik coordinator is already connected.\n"
            "Workspace not connected\n"
            "two lines\n");
}

}  // namespace
