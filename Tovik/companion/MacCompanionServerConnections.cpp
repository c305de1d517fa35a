// What the server does with each phone connection: the hello deadline, the
// hello checks, the first pairing's save, pings and status pushes.
#include "CodexUUID.h"
#include "CompanionFailure.h"
#include "CompanionServerText.h"
#include "CompanionSnapshot.h"
#include "MacCompanionServer.h"

// Registers a new connection as unauthenticated and gives it helloLimit, 8 seconds, to send an
// acceptable hello. Its callbacks refer to it by id and look it up again, so one that fires after
// the entry has gone does nothing.
void MacCompanionServer::accept(std::shared_ptr<CompanionChannel> channel, const Offer& offer,
                                std::uint64_t generation) {
  // Ids count upwards and are not reused, so a late callback cannot hit a newer connection.
  const std::uint64_t id = nextConnection_++;
  Connection& connection = channels_[id];
  connection.channel = channel;
  connection.helloDeadline = services_.time->makeTimer();
  connection.helloDeadline->start(services_.time->now() + helloLimit, [this, id] {
    if (!authenticated_.contains(id)) closeChannel(id);
  });
  // The channel owns its onMessage, so a strong reference captured there would keep the channel
  // alive through itself.
  std::weak_ptr<CompanionChannel> weak = channel;
  channel->onClose = [this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) closed(id);
  };
  channel->onMessage = [this, id, offer, generation, weak, alive = std::weak_ptr<bool>(alive_)](
                           const CompanionMessage& message) {
    auto held = weak.lock();  // the channel outlives this call whatever it closes
    if (!held) return;
    if (!alive.lock() || generation != generation_) {
      held->close();
      return;
    }
    received(id, offer, message);
  };
  // Started last, once the entry, the deadline and both callbacks are in place.
  channel->start();
}

void MacCompanionServer::closeChannel(std::uint64_t id) {
  auto found = channels_.find(id);
  if (found == channels_.end()) return;
  // Closing may lead to closed, which removes the map entry; this copy keeps the channel alive
  // until close returns.
  auto channel = found->second.channel;
  channel->close();
}

void MacCompanionServer::closed(std::uint64_t id) {
  auto found = channels_.find(id);
  if (found != channels_.end()) {
    // Moved out before the erase, because erasing would destroy a channel or deadline that may be
    // calling right now.
    releaseLater(std::move(found->second));
    channels_.erase(found);
  }
  authenticated_.erase(id);
  update([&](CompanionServerState& s) {
    s.phoneConnected = !authenticated_.empty();
    if (s.paired && !s.phoneConnected) s.message = CompanionServerText::phoneAway;
  });
}

void MacCompanionServer::received(std::uint64_t id, const Offer& offer, const CompanionMessage& message) {
  if (std::holds_alternative<CompanionStatus>(message)) {
    // Statuses travel only from the computer to the phone, so a peer that sends one is cut off.
    closeChannel(id);
  } else if (std::holds_alternative<CompanionPing>(message)) {
    if (authenticated_.contains(id))
      sendStatus(*channels_.at(id).channel);
    else
      closeChannel(id);
  } else {
    hello(id, offer, std::get<CompanionHello>(message).phoneID);
  }
}

bool MacCompanionServer::helloAllowed(std::uint64_t id, const Offer& offer, const std::string& phoneID) const {
  if (!CodexUUID::parse(phoneID) || authenticated_.contains(id)) return false;
  // Once paired, only the stored phone on the stored pairing gets in. Before that, any well-formed
  // phone id is accepted for the pending offer until it expires, and the first one saved becomes
  // the paired phone.
  if (credential_) return credential_->phoneID == phoneID && credential_->pairing.id == offer.pairing.id;
  return pending_ && pending_->pairing.id == offer.pairing.id && !expired(offer);
}

void MacCompanionServer::hello(std::uint64_t id, const Offer& offer, const std::string& phoneID) {
  if (!helloAllowed(id, offer, phoneID)) {
    closeChannel(id);
    return;
  }
  if (!credential_ && !completePairing(offer, phoneID)) return;
  // A copy, because closing an older phone erases it from authenticated_. The new id goes in first
  // so the set never becomes empty: {3} becomes {3, 5}, then {5}, and no "phone away" message
  // appears in between.
  const auto previous = authenticated_;
  authenticated_.insert(id);
  for (std::uint64_t older : previous) closeChannel(older);
  // Looked up only now, since the saving and closing above may have changed channels_.
  auto found = channels_.find(id);
  if (found == channels_.end()) return;
  found->second.helloDeadline.reset();
  update([](CompanionServerState& s) {
    s.phoneConnected = true;
    s.message = CompanionServerText::connected;
  });
  sendStatus(*found->second.channel);
}

bool MacCompanionServer::completePairing(const Offer& offer, const std::string& phoneID) {
  CompanionCredential credential{offer.pairing, phoneID};
  try {
    // Saving comes before any change in memory, so a failed save leaves the server unpaired
    // instead of linked until the next restart. The stop in that case also ends the calling
    // connection, which is why hello returns at once.
    services_.storage->save(credential);
  } catch (const CompanionError&) {
    stop();
    setMessage(CompanionServerText::saveFailed);
    return false;
  }
  credential_ = credential;
  services_.defaults->set(enabledKey, true);
  pending_.reset();
  // Only the pairing aids end here. generation_ stays the same, so the listener and this phone's
  // connection carry on.
  stopHost();
  expiry_.reset();
  update([](CompanionServerState& s) {
    s.paired = true;
    s.invitation.reset();
    s.shortCode.reset();
    s.codeExpiresAt.reset();
    s.codePairingActive = false;
    s.starting = false;
  });
  return true;
}

void MacCompanionServer::sendStatus(CompanionChannel& channel) {
  channel.send(CompanionSnapshot::make(snapshot, services_.clock->now()));
}

void MacCompanionServer::publish() {
  if (authenticated_.empty()) return;
  // Built once, so each phone receives the same status with the same date.
  const CompanionMessage status = CompanionSnapshot::make(snapshot, services_.clock->now());
  for (std::uint64_t id : authenticated_) {
    auto found = channels_.find(id);
    if (found != channels_.end()) found->second.channel->send(status);
  }
}
