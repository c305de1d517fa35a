/*
 * Adapts CodexHub and CodexBridgeServer to abstract interfaces. make() builds the hub adapter, and
 * serve() builds a server whose request handler calls handle() on the hub it was given. Requests
 * thus run from server to hub through the interface, and the hub's other calls hand back its
 * futures unchanged.
 */
#include "CodexHubAccess.h"

#include "CodexBridgeServer.h"
#include "CodexHub.h"

namespace CodexHubAccess {

namespace {

class HubAccess final : public CodexCoordinatorHub {
 public:
  HubAccess(std::optional<std::string> project, std::filesystem::path stateFile)
      : hub_(std::move(project), std::move(stateFile)) {}

  // This is the one hub call that returns its result directly instead of a future, so the server's
  // handler has the reply as soon as it returns.
  CodexJSON handle(const std::string& operation, const CodexJSON& payload) override {
    return hub_.handle(operation, payload);
  }
  std::future<void> setOnChange(OnChange onChange) override { return hub_.setOnChange(std::move(onChange)); }
  std::future<Publication> publish(bool force) override { return hub_.publish(force); }
  std::future<Publication> setProject(std::optional<std::string> project) override {
    return hub_.setProject(std::move(project));
  }
  std::future<Publication> expireLeases() override { return hub_.expireLeases(); }
  std::future<Publication> cancel(std::string root, std::optional<std::string> worker) override {
    return hub_.cancel(std::move(root), std::move(worker));
  }
  std::future<Publication> decide(std::string worker, std::string approvalID, bool allow) override {
    return hub_.decide(std::move(worker), std::move(approvalID), allow);
  }
  std::future<Publication> decideMain(std::string id, bool allow) override {
    return hub_.decideMain(std::move(id), allow);
  }
  std::future<Publication> setManualReview(std::string root, bool enabled) override {
    return hub_.setManualReview(std::move(root), enabled);
  }
  std::future<Publication> setManualAvailable(bool available) override {
    return hub_.setManualAvailable(available);
  }
  std::future<Publication> shutDown() override { return hub_.shutDown(); }
  std::future<Publication> disconnect() override { return hub_.disconnect(); }

 private:
  // Held by value, so the hub lives exactly as long as this adapter, which make() hands out in a
  // shared_ptr.
  CodexHub hub_;
};

class ServerAccess final : public CodexBridgeServing {
 public:
  // The handler captures its own shared_ptr, so the hub stays alive as long as the server keeps
  // the handler, even after the caller of serve() has let go of its pointer.
  ServerAccess(const CodexBridgePaths& paths, std::shared_ptr<CodexCoordinatorHub> hub)
      : server_(paths, [hub](const CodexBridgeRequest& request) { return hub->handle(request.operation, request.payload); }) {}
  void stop() override { server_.stop(); }

 private:
  CodexBridgeServer server_;
};

}  // namespace

std::shared_ptr<CodexCoordinatorHub> make(std::optional<std::string> project, std::filesystem::path stateFile) {
  return std::make_shared<HubAccess>(std::move(project), std::move(stateFile));
}

std::unique_ptr<CodexBridgeServing> serve(const CodexBridgePaths& paths, std::shared_ptr<CodexCoordinatorHub> hub) {
  return std::make_unique<ServerAccess>(paths, std::move(hub));
}

}  // namespace CodexHubAccess
