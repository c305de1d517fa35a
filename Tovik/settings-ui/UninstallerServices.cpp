/*
 * Binds the uninstaller's steps to the shared objects that carry them out. The steps are callables
 * that look up the coordinator, the companion server or the preferences only when they run, while
 * the login item and the home folder are settled when the struct is filled.
 */
#include "UninstallerServices.h"

#include "BundleInfo.h"
#include "CodexBridgePaths.h"
#include "CodexCoordinator.h"
#include "CodexHelperLocation.h"
#include "CompanionKeychain.h"
#include "JsonFileUserDefaults.h"
#include "LoginItem.h"
#include "MacCompanionServer.h"
#include "UserTemporaryFolder.h"

namespace UninstallerServices {

Uninstaller::Services standard() {
  // Static because the struct keeps only a pointer to it, which must stay valid after the return.
  static const LoginItem loginItem = LoginItem::standard();
  Uninstaller::Services services;
  services.disconnectAndWait = [](std::function<void(std::optional<std::string>)> done) {
    CodexCoordinator::shared().disconnectAndWait(std::move(done));
  };
  services.stopCompanion = [] { MacCompanionServer::shared().stop(); };
  services.removePairingKey = [] {
    // An exception of any kind becomes false, so a failed removal reaches the caller as an answer.
    try {
      CompanionKeychain().remove();
      return true;
    } catch (...) {
      return false;
    }
  };
  services.loginItem = &loginItem;
  services.home = CodexBridgePaths::homeDirectory();
  // Captures its own copy of the home path, so it does not depend on the local struct.
  services.temporaryFolder = [home = services.home]() -> std::optional<std::filesystem::path> {
    return UserTemporaryFolder::path(home);
  };
  services.moveToTrash = &Uninstaller::moveToTrash;
  services.removePreferences = [] {
    // With any other kind of defaults store the cast gives null and nothing is done.
    if (auto* file = dynamic_cast<JsonFileUserDefaults*>(&UserDefaults::standard())) file->removeFileAndStopWriting();
  };
  services.runningBundle = [] { return BundleInfo::runningBundle(); };
  services.runningFiles = [] {
    const CodexHelperLocation::Layout layout = CodexHelperLocation::standard();
    std::vector<std::filesystem::path> files{layout.ownExecutable};
    if (auto helper = CodexHelperLocation::expected(layout)) files.push_back(*helper);
    return files;
  };
  services.projectConnected = [] {
    return CodexCoordinator::shared().storedProject().has_value();
  };
  return services;
}

}  // namespace UninstallerServices
