// A stand-in for `Tovik --headless --connect PROJECT` built from the real hub,
// bridge server and project connection, for the end-to-end tests while the
// application cannot run them yet. It connects the project, serves the bridge
// and prints every published snapshot as one JSON line on standard output
// until SIGTERM or SIGINT.
//   tovik-e2e-host PROJECT HELPER

#include <signal.h>

#include <cstdio>
#include <future>
#include <iostream>

#include "CodexBridgePaths.h"
#include "CodexBridgeServer.h"
#include "CodexConnection.h"
#include "CodexHub.h"

namespace {

CodexJSON snapshotJSON(const CodexSnapshot& snapshot) {
  CodexJSON::Array roots, workers;
  for (const CodexRoot& root : snapshot.roots) roots.push_back(root.toJSON());
  for (const CodexWorker& worker : snapshot.workers) workers.push_back(worker.toJSON());
  CodexJSON::Object object{{"roots", CodexJSON(std::move(roots))}, {"workers", CodexJSON(std::move(workers))}};
  if (snapshot.message) object["message"] = CodexJSON(*snapshot.message);
  return CodexJSON(std::move(object));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tovik-e2e-host PROJECT HELPER\n";
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started below inherits it

  try {
    const std::string project = argv[1];
    CodexConnection::install(project, argv[2]);
    const CodexBridgePaths paths = CodexBridgePaths::forCurrentUser();
    CodexHub hub(project, paths.metadata());
    hub.setOnChange([](const CodexSnapshot& snapshot) {
         std::cout << snapshotJSON(snapshot).encode() << std::endl;
         std::promise<void> applied;
         applied.set_value();
         return applied.get_future();
       })
        .get();
    hub.publish(true).get().wait();
    CodexBridgeServer server(paths, [&hub](const CodexBridgeRequest& r) { return hub.handle(r.operation, r.payload); });
    std::cerr << "serving " << paths.socket().string() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "tovik-e2e-host: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
