#include "MacCompanionServer.h"

MacCompanionServer& MacCompanionServer::shared() {
  static MacCompanionServer server;
  return server;
}

// No phone can authenticate yet, so there is no one to send to.
void MacCompanionServer::publish() {}

// No pairing can be stored yet, so there is nothing to restore.
void MacCompanionServer::restore(std::function<void()> done) {
  if (done) done();
}

void MacCompanionServer::stop() {}
