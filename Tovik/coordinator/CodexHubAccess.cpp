#include "CodexHubAccess.h"

#include <stdexcept>

// PLACEHOLDER until the hub and bridge server are merged.
namespace CodexHubAccess {

std::shared_ptr<CodexCoordinatorHub> make(std::optional<std::string>, std::filesystem::path) {
  throw std::runtime_error("The agent team's bridge is not available in this build.");
}

std::unique_ptr<CodexBridgeServing> serve(const CodexBridgePaths&, std::shared_ptr<CodexCoordinatorHub>) {
  throw std::runtime_error("The agent team's bridge is not available in this build.");
}

}  // namespace CodexHubAccess
