#pragma once
// The app's hub and bridge server behind the coordinator's interfaces.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "CodexBridgePaths.h"
#include "CodexBridgeServing.h"
#include "CodexCoordinatorHub.h"

namespace CodexHubAccess {

std::shared_ptr<CodexCoordinatorHub> make(std::optional<std::string> project, std::filesystem::path stateFile);
std::unique_ptr<CodexBridgeServing> serve(const CodexBridgePaths& paths, std::shared_ptr<CodexCoordinatorHub> hub);

}  // namespace CodexHubAccess
