#include "CodexAttentionServices.h"
#include "CodexConnection.h"
#include "CodexCoordinator.h"
#include "CodexHelperLocation.h"
#include "CodexHubAccess.h"
#include "CodexProjectPicker.h"
#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "UserDefaults.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Lets a test quit or call at a chosen moment of a connect or disconnect:
// with TOVIK_TEST_HOLD_CHANGES naming a folder, each edit of a project's
// Codex configuration is announced there as the file "held" (what and
// where) and waits until the test removes it.
void heldForTests(const std::string& what, const fs::path& project) {
  static const char* const folder = std::getenv("TOVIK_TEST_HOLD_CHANGES");
  if (!folder || !*folder) return;
  const fs::path held = fs::path(folder) / "held";
  std::error_code error;
  std::ofstream(fs::path(folder) / "held.new") << what << ' ' << project.string();
  fs::rename(fs::path(folder) / "held.new", held, error);
  while (!error && fs::exists(held, error)) ::usleep(10'000);
}

// Lets a test see a quit held past its deadline without waiting a minute:
// TOVIK_TEST_QUIT_DEADLINE gives the deadline in seconds.
double quitDeadlineForTests() {
  const char* seconds = std::getenv("TOVIK_TEST_QUIT_DEADLINE");
  return seconds && *seconds ? std::atof(seconds) : 0;
}

}  // namespace

CodexCoordinator::Services CodexCoordinator::Services::standard() {
  Services services;
  services.paths = CodexBridgePaths::forCurrentUser();
  services.defaults = &UserDefaults::standard();
  services.notifications = &NotificationCenter::defaultCenter();
  services.scheduler = &QtScheduler::shared();
  services.makeHub = &CodexHubAccess::make;
  services.makeServer = &CodexHubAccess::serve;
  services.findHelper = [] { return CodexHelperLocation::find(); };
  services.switchProject = [](const std::optional<std::filesystem::path>& from, const std::filesystem::path& to,
                              const std::string& helper) {
    heldForTests("connect", to);
    return CodexConnection::switchProject(from, to, helper);
  };
  services.removeProject = [](const std::filesystem::path& project) {
    heldForTests("disconnect", project);
    // The helper lets a connect that was interrupted before its record be undone.
    std::optional<std::string> helper;
    if (const auto found = CodexHelperLocation::find()) helper = found->string();
    return CodexConnection::remove(project, CodexConfigFiles::system(), helper);
  };
  services.lookAt = [](const std::filesystem::path& project, const std::optional<std::string>& helper) {
    return CodexConnection::look(project, helper);
  };
  if (const double seconds = quitDeadlineForTests(); seconds > 0) services.settleSeconds = seconds;
  services.chooseFolder = &CodexProjectPicker::choose;
  services.makeAttention = &CodexAttentionServices::make;
  return services;
}

CodexCoordinator& CodexCoordinator::shared() {
  static CodexCoordinator coordinator(Services::standard());
  static const CodexTeam team = coordinator.team();
  CodexTeam::install(&team);
  return coordinator;
}
