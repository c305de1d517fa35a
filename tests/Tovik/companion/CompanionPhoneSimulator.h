#pragma once
// A phone as the real phone app behaves: from an invitation (the QR code's
// text) or a six-digit code it finds the computer's "tovik-<id>" service,
// connects with the pairing's key, says hello as its UUID, pings and keeps
// every status it receives. Runs on any DNS-SD backend and clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CompanionChannel.h"
#include "CompanionPairing.h"
#include "TovikPairing/CodeDiscovery.h"
#include "TovikPairing/DnsSd.h"

class CompanionPhoneSimulator {
 public:
  CompanionPhoneSimulator(TovikPairing::CodePairingServices services, std::string phoneID)
      : services_(std::move(services)), phoneID_(std::move(phoneID)) {}
  ~CompanionPhoneSimulator() {
    if (channel_) {
      channel_->onClose = nullptr;
      channel_->close();
    }
  }

  std::function<void(const CompanionStatus&)> onStatus;
  std::function<void(const std::string&)> onEnd;  // why the link ended or never came
  std::function<void(const TovikPairing::DnsSdFound&)> onConnect;  // the service about to be connected to

  // False when the text is no invitation.
  bool invite(const std::string& text) {
    pairing_ = CompanionPairing::fromInvitation(text);
    if (!pairing_) return false;
    std::string name = "tovik-" + pairing_->id;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    browser_ = services_.dnsSd->browse(
        "_tovikcomp._tcp",
        [this, name](const std::vector<TovikPairing::DnsSdFound>& found) {
          for (const auto& service : found)
            if (service.name == name && service.type.starts_with("_tovikcomp._tcp") && !channel_) connect(service);
        },
        [](TovikPairing::DnsSdBrowseState) {});
    return true;
  }

  // Proves the code to the computer that shows it, then follows its invitation.
  void code(const std::string& digits) {
    discovery_ = TovikPairing::CodeDiscovery::make(services_);
    discovery_->onInvitation = [this](const TovikPairing::CodeBytes& payload) {
      if (!invite(std::string(payload.begin(), payload.end()))) end("the payload is no invitation");
    };
    discovery_->onChange = [this] {
      if (discovery_->phase() == TovikPairing::CodeDiscovery::Phase::choosing && !discovery_->nearby().empty())
        discovery_->choose(discovery_->nearby().front().id);
      if (discovery_->phase() == TovikPairing::CodeDiscovery::Phase::idle && discovery_->message() && !pairing_)
        end(*discovery_->message());
    };
    discovery_->discover(digits);
  }

  void ping() {
    if (channel_) channel_->send(CompanionPing{});
  }

  const std::optional<CompanionPairing>& pairing() const { return pairing_; }
  const std::vector<CompanionStatus>& statuses() const { return statuses_; }
  bool connected() const { return ready_ && channel_ && !channel_->closed(); }
  bool ended() const { return ended_; }

 private:
  void connect(const TovikPairing::DnsSdFound& service) {
    if (onConnect) onConnect(service);
    channel_ = CompanionChannel::connectTo(service.address, service.port, CompanionTransport::parameters(*pairing_));
    channel_->onReady = [this] {
      ready_ = true;
      channel_->send(CompanionHello{phoneID_});
      channel_->send(CompanionPing{});
    };
    channel_->onMessage = [this](const CompanionMessage& message) {
      if (auto status = std::get_if<CompanionStatus>(&message)) {
        statuses_.push_back(*status);
        if (onStatus) onStatus(*status);
      }
    };
    channel_->onClose = [this] { end("closed"); };
    channel_->start();
  }
  void end(const std::string& why) {
    ended_ = true;
    if (onEnd) onEnd(why);
  }

  TovikPairing::CodePairingServices services_;
  std::string phoneID_;
  std::optional<CompanionPairing> pairing_;
  std::shared_ptr<TovikPairing::CodeDiscovery> discovery_;
  std::unique_ptr<TovikPairing::DnsSdBrowser> browser_;
  std::shared_ptr<CompanionChannel> channel_;
  std::vector<CompanionStatus> statuses_;
  bool ready_ = false;
  bool ended_ = false;
};
