/*
 * Finds a computer that offers a pairing code on the local network and runs the client side of the
 * code exchange with it. discover() browses DNS-SD; a single match is chosen at once, while two or
 * more wait for choose(), which connects and sends a hello. The challenge is answered with a
 * proof, and the finished packet yields the payload for onInvitation. reset() raises generation_,
 * and callbacks pass the value they captured to live() before they act.
 */
#include "TovikPairing/CodeDiscovery.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

#include "MainLoop.h"
#include "TovikPairing/CodeChannel.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/DisplayName.h"
#include "TovikPairing/ShortCodeHost.h"

namespace TovikPairing {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The TXT name comes from the network, so it goes through cleanDisplayName before it is shown; a
// service without that entry gets the fixed text.
std::string shownName(const DnsSdFound& found) {
  if (found.txt) {
    if (auto it = found.txt->find(codeNameTxtKey); it != found.txt->end())
      return cleanDisplayName(it->second, codeNameCharacterLimit);
  }
  return CodeDiscoveryText::unnamedComputer;
}

}  // namespace

std::shared_ptr<CodeDiscovery> CodeDiscovery::make(Services services) {
  return std::shared_ptr<CodeDiscovery>(new CodeDiscovery(std::move(services)));
}

CodeDiscovery::CodeDiscovery(Services services) : services_(std::move(services)) {}

// Posted limit work captures a bare this and is dropped once alive_ is false. The browser and
// channel callbacks hold weak pointers, which have already expired here.
CodeDiscovery::~CodeDiscovery() {
  *alive_ = false;
  onChange = nullptr;
  reset();
}

void CodeDiscovery::changed() {
  // Calls a copy, so the handler may replace or clear onChange while it runs.
  if (auto call = onChange) call();
}

void CodeDiscovery::discover(const std::string& code) {
  cancel();
  // Thrown after cancel(), so a malformed code still ends the search that was running.
  if (!CodeInvitation::validCode(code)) throw CodePairingFailure(CodePairingError::invalidCode);
  budget_.begin(code);
  code_ = code;
  phase_ = Phase::searching;
  busy_ = true;
  message_ = CodeDiscoveryText::looking;
  const std::uint64_t generation = generation_;
  std::weak_ptr<CodeDiscovery> weak = weak_from_this();
  browser_ = services_.dnsSd->browse(
      tovikCodeServiceType,
      [weak, generation](const std::vector<DnsSdFound>& found) {
        if (auto self = weak.lock()) self->results(generation, found);
      },
      [weak, generation](DnsSdBrowseState state) {
        if (auto self = weak.lock()) self->browserState(generation, state);
      });
  startLimit(codeSearchLimit);
  changed();
}

void CodeDiscovery::startLimit(std::chrono::seconds limit) {
  const std::uint64_t generation = generation_;
  // Replaces the previous limit, so the search limit stops counting once choose() starts the
  // exchange limit.
  timer_ = services_.time->makeTimer();
  // The timer is let go by what it triggers, so that runs on the next turn.
  timer_->start(services_.time->now() + limit, [this, generation, alive = alive_] {
    postToMainLoop(alive, [this, generation] {
      if (live(generation)) end(CodeDiscoveryText::timedOut);
    });
  });
}

void CodeDiscovery::results(std::uint64_t generation, const std::vector<DnsSdFound>& found) {
  if (!live(generation) || (phase_ != Phase::searching && phase_ != Phase::choosing)) return;
  std::vector<NearbyPairingMac> listed;
  std::map<std::string, DnsSdFound> endpoints;
  for (const auto& result : found) {
    if (!isSessionID(result.name)) continue;
    const std::string id = lowered(result.name);
    listed.push_back({id, shownName(result)});
    // Ids are compared in lower case, and the first result for an id supplies its endpoint.
    endpoints.try_emplace(id, result);
  }
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  nearby_ = std::move(listed);
  endpoints_ = std::move(endpoints);
  // Only the searching phase picks by itself. Once a choice has been offered, a list that shrinks
  // from two to one still waits for choose().
  if (phase_ == Phase::searching && nearby_.size() == 1) return choose(nearby_.front().id);
  if (nearby_.size() >= 2) {
    phase_ = Phase::choosing;
    busy_ = false;
    message_ = CodeDiscoveryText::choose;
  }
  changed();
}

void CodeDiscovery::browserState(std::uint64_t generation, DnsSdBrowseState state) {
  if (!live(generation)) return;
  if (state == DnsSdBrowseState::failed) return end(CodeDiscoveryText::browserFailed);
  if (state == DnsSdBrowseState::waiting) {
    message_ = CodeDiscoveryText::waiting;
    changed();
  }
}

void CodeDiscovery::choose(const std::string& id) {
  if ((phase_ != Phase::searching && phase_ != Phase::choosing) || !code_) return;
  const auto endpoint = endpoints_.find(id);
  // An id that has dropped out of the latest results is ignored, and the search goes on.
  if (endpoint == endpoints_.end()) return;
  if (budget_.claimed || budget_.attempts >= codeAttemptLimit) return end(CodeDiscoveryText::tooManyAttempts);
  // Counted before connecting, so a connection that fails uses up an attempt too.
  budget_.claimed = true;
  ++budget_.attempts;
  phase_ = Phase::exchange;
  busy_ = true;
  startLimit(codeExchangeLimit);
  // When a single match is chosen this runs inside the browser's own results callback, so a
  // DnsSdBrowser must bear being destroyed there. endpoints_ is left alone, which keeps the
  // iterator valid for the connect below.
  browser_.reset();
  message_ = CodeDiscoveryText::checking;
  try {
    client_ = std::make_unique<CodeClient>(*code_, id, services_.random);
  } catch (const CodeExchangeFailure&) {
    return end(CodeDiscoveryText::clientFailed);
  }
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress(QString::fromStdString(endpoint->second.address)), endpoint->second.port);
  channel_ = CodeChannel::make(std::move(socket));
  const std::uint64_t generation = generation_;
  std::weak_ptr<CodeDiscovery> weak = weak_from_this();
  channel_->onReady = [weak, generation] {
    auto self = weak.lock();
    if (self && self->live(generation) && self->client_) self->channel_->send(CodeHello{self->client_->publicKey()});
  };
  channel_->onClose = [weak, generation] {
    auto self = weak.lock();
    if (self && self->live(generation)) self->end(CodeDiscoveryText::didNotConnect);
  };
  channel_->onPacket = [weak, generation](const CodePacket& p) {
    if (auto self = weak.lock()) self->packet(generation, p);
  };
  changed();
  channel_->start();
}

void CodeDiscovery::packet(std::uint64_t generation, const CodePacket& p) {
  if (!live(generation) || !client_ || !channel_) return;
  try {
    if (const auto* challenge = std::get_if<CodeChallenge>(&p))
      return channel_->send(CodeProof{client_->respond(challenge->salt, challenge->key)});
    if (const auto* finishedPacket = std::get_if<CodeFinished>(&p)) return finished(*finishedPacket);
  } catch (const CodeExchangeFailure&) {
  }
  // Reached by any other kind of packet and by a CodeExchangeFailure from either step, so a wrong
  // code ends as a failed match.
  end(CodeDiscoveryText::didNotMatch);
}

void CodeDiscovery::finished(const CodeFinished& packet) {
  CodeBytes payload = client_->finish(packet.proof, packet.payload);
  if (payload.size() > codePayloadLimit) throw CodePairingFailure(CodePairingError::invalidMessage);
  // The payload and the handler are both local before cancel() clears the client, so the owner is
  // called with this object idle and may start a new discovery or let it go.
  const auto keep = shared_from_this();
  auto deliver = onInvitation;
  cancel();
  if (deliver) deliver(payload);
}

void CodeDiscovery::end(const char* message) {
  const auto keep = shared_from_this();
  // Must come before the message is set, since reset() clears message_ as well.
  reset();
  message_ = message;
  changed();
}

void CodeDiscovery::cancel() {
  reset();
  changed();
}

void CodeDiscovery::reset() {
  ++generation_;
  phase_ = Phase::idle;
  busy_ = false;
  message_.reset();
  timer_.reset();
  browser_.reset();
  if (channel_) {
    // close() calls onClose, which is meant for a connection lost during an exchange and not for
    // one ended here.
    channel_->onClose = nullptr;
    channel_->close();
  }
  channel_.reset();
  client_.reset();
  endpoints_.clear();
  nearby_.clear();
  code_.reset();
}

}  // namespace TovikPairing
