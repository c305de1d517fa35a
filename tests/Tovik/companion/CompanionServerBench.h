#pragma once
// The server on fake DNS-SD, an in-memory store and a manual continuous
// clock; phones connect over real loopback TLS.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "CompanionPhone.h"
#include "MacCompanionServer.h"
#include "TovikPairing/FakeDnsSd.h"

namespace CompanionTest {

using namespace TovikPairing;
using namespace std::chrono_literals;


inline constexpr const char* phoneA = "6F1A3B2C-1D4E-4F50-8A6B-7C8D9E0F1A2B";
inline constexpr const char* phoneB = "0B1C2D3E-4F50-4A6B-8C7D-8E9F0A1B2C3D";

struct ServerBench {
  ServerBench() {
    testApplication();
    services.storage = store;
    services.defaults = &defaults;
    services.dnsSd = dns;
    services.time = time;
    services.clock = clock;
    services.computerName = [] { return std::string("Desk"); };
  }

  MacCompanionServer& server() {
    if (!server_) server_ = std::make_unique<MacCompanionServer>(services);
    return *server_;
  }
  const CompanionServerState& state() { return server().state.get(); }

  // Tells the listener's publication (the first of the companion type).
  void announce(DnsSdPublishState published = DnsSdPublishState::established) {
    for (auto& publication : dns->publications())
      if (publication->live && publication->service.type == MacCompanionServer::serviceType) publication->onState(published);
    drainEvents();
  }
  std::shared_ptr<FakeDnsSd::Publication> live(const std::string& type) const {
    for (auto& publication : dns->publications())
      if (publication->live && publication->service.type == type) return publication;
    return nullptr;
  }
  int liveCount(const std::string& type) const {
    int count = 0;
    for (auto& publication : dns->publications()) count += publication->live && publication->service.type == type;
    return count;
  }

  // A QR pairing waiting for its phone; returns what the phone scanned.
  CompanionPairing offerQR() {
    server().beginPairing(false);
    announce();
    EXPECT_TRUE(state().invitation);
    return *CompanionPairing::fromInvitation(state().invitation.value_or(""));
  }
  // A phone that completed a QR pairing and holds its first status.
  std::unique_ptr<CompanionPhone> pairPhone(const std::string& phoneID = phoneA) {
    const CompanionPairing pairing = offerQR();
    auto phone = std::make_unique<CompanionPhone>(pairing, server().port());
    EXPECT_TRUE(phone->connect());
    phone->hello(phoneID);
    EXPECT_TRUE(phone->waitForStatuses(1));
    return phone;
  }
  void advance(std::chrono::nanoseconds by) {
    time->advance(by);
    drainEvents();
  }

  std::shared_ptr<CompanionMemoryStore> store = std::make_shared<CompanionMemoryStore>();
  MemoryUserDefaults defaults;
  std::shared_ptr<FakeDnsSd> dns = std::make_shared<FakeDnsSd>();
  std::shared_ptr<ManualContinuousTime> time = std::make_shared<ManualContinuousTime>();
  std::shared_ptr<CodexFakeClock> clock = std::make_shared<CodexFakeClock>();
  MacCompanionServer::Services services;
  std::unique_ptr<MacCompanionServer> server_;
};

}  // namespace CompanionTest
