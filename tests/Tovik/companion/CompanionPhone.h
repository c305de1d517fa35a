#pragma once
// A phone's end of the link, as the real phone app would hold it: connects
// with the pairing's key, says what it is told and keeps every status.

#include <memory>
#include <string>
#include <vector>

#include "CompanionChannel.h"
#include "CompanionPairing.h"
#include "QtTestSupport.h"

struct CompanionPhone {
  CompanionPhone(const CompanionPairing& pairing, quint16 port, const std::string& address = "127.0.0.1") {
    channel = CompanionChannel::connectTo(address, port, CompanionTransport::parameters(pairing));
    channel->onReady = [this] { ready = true; };
    channel->onMessage = [this](const CompanionMessage& message) {
      if (auto status = std::get_if<CompanionStatus>(&message)) statuses.push_back(*status);
    };
    channel->onClose = [this] { closed = true; };
    channel->start();
  }
  ~CompanionPhone() {
    channel->onClose = nullptr;
    channel->close();
  }

  bool connect() { return waitUntil([this] { return ready || closed; }) && ready; }
  void hello(const std::string& phoneID) { channel->send(CompanionHello{phoneID}); }
  bool waitForStatuses(std::size_t count) { return waitUntil([&] { return statuses.size() >= count || closed; }) && statuses.size() >= count; }
  bool waitForClose() { return waitUntil([this] { return closed; }); }

  std::shared_ptr<CompanionChannel> channel;
  std::vector<CompanionStatus> statuses;
  bool ready = false;
  bool closed = false;
};
