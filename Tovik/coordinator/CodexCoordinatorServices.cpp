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
  services.removeProject = [](const std::filesystem::path& project) { CodexConnection::remove(project); };
  services.chooseFolder = &CodexProjectPicker::choose;
  services.makeAttention = &CodexAttentionServices::make;
  return services;
}

CodexCoordinator& CodexCoordinator::shared() {
  static CodexCoordinator coordinator(Services::standard());
  return coordinator;
}
