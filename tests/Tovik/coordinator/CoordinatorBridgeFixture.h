#pragma once
// A real coordinator, hub and bridge server in a temporary home, with a
// project already remembered as connected: the set-up of every test that
// talks to the coordinator over its socket.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BridgeTestSupport.h"
#include "CodexCoordinator.h"
#include "CodexHubAccess.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

class CoordinatorBridgeFixture : public ::testing::Test {
 protected:
  CoordinatorBridgeFixture() {
    testApplication();
    std::filesystem::create_directories(home.path() / "project");
    project = std::filesystem::canonical(home.path() / "project").string();
    defaults.set(CodexCoordinator::connectedProjectKey, project);
  }

  CodexCoordinator::Services services() {
    CodexCoordinator::Services s;
    s.paths = home.bridge();
    s.defaults = &defaults;
    s.notifications = &notifications;
    s.scheduler = &scheduler;
    s.makeHub = &CodexHubAccess::make;
    s.makeServer = &CodexHubAccess::serve;
    return s;
  }

  bridgetest::TempHome home;
  std::string project;
  MemoryUserDefaults defaults;
  NotificationCenter notifications;
  ManualScheduler scheduler;
};
