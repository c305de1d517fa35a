#include "CodexAttentionServices.h"
#include "CodexConnection.h"
#include "CodexCoordinator.h"
#include "CodexHelperLocation.h"
#include "CodexHubAccess.h"
#include "CodexProjectPicker.h"
#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "UserDefaults.h"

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
                              const std::string& helper) { CodexConnection::switchProject(from, to, helper); };
  services.removeProject = [](const std::filesystem::path& project) {
    // The helper lets a connect that was interrupted before its record be undone.
    std::optional<std::string> helper;
    if (const auto found = CodexHelperLocation::find()) helper = found->string();
    CodexConnection::remove(project, CodexConfigFiles::system(), helper);
  };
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
