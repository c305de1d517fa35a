/*
 * Gives the tests a recorded host, a recorded phone and a raw socket to set against either of the
 * two protocols' ends. Each bench builds its subject from its own fake DNS-SD and clock, then
 * hooks the callbacks so that reports collect in vectors. Nothing links the two fakes: a test
 * starts the host, takes found() and hands it to the phone's reportResults(), after which both
 * sides talk over TCP.
 */
#pragma once
// A host and a phone on fake DNS-SD and a manual continuous clock, talking
// over real loopback TCP, with every report recorded.

#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "TovikPairing/CodeDiscovery.h"
#include "TovikPairing/FakeDnsSd.h"
#include "TovikPairing/ShortCodeHost.h"

namespace PairingNetTest {

using namespace TovikPairing;
using Kind = ShortCodeHostState::Kind;
using Phase = CodeDiscovery::Phase;

inline CodeBytes bytesOf(const std::string& text) { return CodeBytes(text.begin(), text.end()); }

struct HostBench {
  HostBench() {
    application();
    // The callback captures this, so a bench has to stay where it was built; tests that hand one
    // around keep it behind a unique_ptr.
    host->onState = [this](const ShortCodeHostState& s) {
      states.push_back(s);
      if (onState) onState(s);
    };
  }
  // The recorded states are destroyed before the host, so the offer is stopped while its callback
  // can still write to them.
  ~HostBench() { host->stop(); }

  void start(const CodeBytes& payload = bytesOf("invitation"), const std::string& name = "Desk") {
    // The code is reported once the fake says established, and that needs the publication made by
    // start(). Tests that check the time in between call host->start() themselves.
    host->start(payload, name);
    dns->setPublishState(DnsSdPublishState::established);
  }
  // Gives the first code shown, even after a second start(), and an empty string before any
  // display.
  std::string code() const {
    for (const auto& s : states)
      if (s.kind == ShortCodeHostState::Kind::display) return s.code;
    return {};
  }
  int count(ShortCodeHostState::Kind kind) const {
    return static_cast<int>(std::count_if(states.begin(), states.end(), [&](const auto& s) { return s.kind == kind; }));
  }
  // What a browser on the phone would see for this offer.
  DnsSdFound found() const {
    // Needs a live publication, so call it between start() and the end of the offer.
    const auto& service = dns->livePublication()->service;
    return {service.name, service.type, "local", "127.0.0.1", host->port(), service.txt};
  }

  std::shared_ptr<FakeDnsSd> dns = std::make_shared<FakeDnsSd>();
  std::shared_ptr<ManualContinuousTime> time = std::make_shared<ManualContinuousTime>();
  // Built from dns and time, which therefore have to be declared first.
  std::shared_ptr<ShortCodeHost> host = ShortCodeHost::make({dns, time});
  std::vector<ShortCodeHostState> states;
  std::function<void(const ShortCodeHostState&)> onState;
};

struct PhoneBench {
  PhoneBench() {
    application();
    discovery->onInvitation = [this](const CodeBytes& payload) { invitations.push_back(payload); };
    discovery->onChange = [this] {
      if (discovery->message()) messages.push_back(*discovery->message());
    };
  }
  ~PhoneBench() { discovery->cancel(); }

  std::shared_ptr<FakeDnsSd> dns = std::make_shared<FakeDnsSd>();
  std::shared_ptr<ManualContinuousTime> time = std::make_shared<ManualContinuousTime>();
  std::shared_ptr<CodeDiscovery> discovery = CodeDiscovery::make({dns, time});
  std::vector<CodeBytes> invitations;
  std::vector<std::string> messages;
};

// A raw connection to the host; `closed()` once the host ended it.
struct RawPeer {
  explicit RawPeer(std::uint16_t port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(20000);
  }
  bool waitClosed() {
    return waitUntil([&] {
      // Reading on every pass collects what the host sent before it closed, so tests can check for
      // an unwanted reply.
      received += socket.readAll();
      return socket.state() == QAbstractSocket::UnconnectedState;
    });
  }
  QTcpSocket socket;
  QByteArray received;
};

}  // namespace PairingNetTest
