/*
 * Offers a pairing code on the local network for a limited time and hands a payload to the first
 * peer that proves it knows the code. start() makes an invitation, opens a TCP listener,
 * advertises it and sets the expiry; each socket taken becomes a keyed Connection with its own
 * time limit. A hello is answered with a challenge, and a valid proof with the sealed payload,
 * after which the other connections are closed. stop() raises generation_, and callbacks carry the
 * value they were made with so that late ones can be told apart.
 */
#include "TovikPairing/ShortCodeHost.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include "MainLoop.h"
#include "TovikPairing/CodeChannel.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/DisplayName.h"

namespace TovikPairing {

namespace {

// A timer must not be let go from inside its own callback: the work it
// triggers runs on the next turn of the event loop.
std::function<void()> onNextTurn(const std::shared_ptr<bool>& alive, std::function<void()> work) {
  // The work may hold a bare this, because the host's destructor sets the flag to false and posted
  // work checks it before running.
  return [alive, work = std::move(work)] { postToMainLoop(alive, work); };
}

}  // namespace

std::string codeServiceTxtName(std::string_view computerName) {
  // The key and the '=' share the entry with the name: a limit of 255 and a four-byte key would
  // leave 255 - 4 - 1 = 250 bytes.
  const std::size_t room = dnsSdTxtEntryLimit - std::string(codeNameTxtKey).size() - 1;
  std::string name = cleanDisplayName(computerName, codeNameCharacterLimit);
  // The room is in bytes but the cut is by characters, so a name with multi-byte characters can
  // pass the first cut and still be too long. It is shortened step by step until it fits.
  for (std::size_t keep = codeNameCharacterLimit; name.size() > room && keep > 0; --keep)
    name = cleanDisplayName(name, keep - 1);
  return name;
}

ShortCodeHost::Connection::~Connection() = default;
ShortCodeHost::Connection::Connection(Connection&&) noexcept = default;

std::shared_ptr<ShortCodeHost> ShortCodeHost::make(Services services) {
  return std::shared_ptr<ShortCodeHost>(new ShortCodeHost(std::move(services)));
}

ShortCodeHost::ShortCodeHost(Services services) : services_(std::move(services)) {}

ShortCodeHost::~ShortCodeHost() {
  stop();
  *alive_ = false;
}

std::uint16_t ShortCodeHost::port() const { return listener_ ? listener_->serverPort() : 0; }

void ShortCodeHost::start(std::span<const std::uint8_t> payload, std::string_view computerName,
                          std::optional<ContinuousTime> expiresAt) {
  stop();
  if (payload.size() > codePayloadLimit) throw CodePairingFailure(CodePairingError::invalidMessage);
  const ContinuousTime now = services_.time->now();
  auto invitation = CodeInvitation::make(std::nullopt, now, services_.random);
  // The caller can shorten the invitation's life but not extend it: with an invitation good for
  // 120 s, asking for 60 s gives 60 and asking for 300 s gives 120.
  const ContinuousTime deadline = std::min(expiresAt.value_or(invitation->expiresAt()), invitation->expiresAt());
  if (deadline <= now) throw CodePairingFailure(CodePairingError::expired);

  auto listener = std::make_unique<QTcpServer>();
  // Port 0 lets the system pick a free port, which serverPort() then supplies for the
  // advertisement.
  if (!listener->listen(QHostAddress::Any, 0)) throw CodeListenFailure(listener->errorString().toStdString());

  // Nothing is stored until the size, deadline and listen checks have passed, so a throw from one
  // of them leaves the host as stop() left it.
  invitation_ = invitation;
  sessionID_ = invitation->id();
  deadline_ = deadline;
  payload_ = SecretBytes(payload);
  const std::uint64_t generation = generation_;
  std::weak_ptr<ShortCodeHost> weak = weak_from_this();

  listener_ = std::move(listener);
  QObject::connect(listener_.get(), &QTcpServer::newConnection, listener_.get(), [weak, generation] {
    if (auto self = weak.lock()) self->takeConnections(generation);
  });
  // Put off to the next turn because fail() destroys the listener, which is still emitting this
  // signal.
  QObject::connect(listener_.get(), &QTcpServer::acceptError, listener_.get(), [this, generation] {
    postToMainLoop(alive_, [this, generation] { listenerState(generation, DnsSdPublishState::failed); });
  });

  const DnsSdService service{*sessionID_, tovikCodeServiceType, listener_->serverPort(),
                             {{codeNameTxtKey, codeServiceTxtName(computerName)}}};
  publication_ = services_.dnsSd->publish(service, [weak, generation](DnsSdPublishState state) {
    if (auto self = weak.lock()) self->listenerState(generation, state);
  });

  expiry_ = services_.time->makeTimer();
  const ContinuousTime earliest = now + std::chrono::milliseconds(10);
  expiry_->start(std::max(deadline_, earliest), onNextTurn(alive_, [this, generation] { expire(generation); }));
}

void ShortCodeHost::stop() {
  ++generation_;
  if (invitation_) invitation_->invalidate();
  invitation_.reset();
  sessionID_.reset();
  if (listener_) {
    QObject::disconnect(listener_.get(), nullptr, nullptr, nullptr);
    listener_->close();
  }
  listener_.reset();
  publication_.reset();
  expiry_.reset();
  // Moved out first, so channels_ is already empty while the connections are shut and nothing run
  // by close() can change the map being walked.
  auto taken = std::move(channels_);
  channels_.clear();
  for (auto& [key, connection] : taken) {
    connection.limit.reset();
    connection.channel->onClose = nullptr;
    connection.channel->close();
  }
  payload_ = SecretBytes();
  connections_ = 0;
  accepted_ = false;
}

void ShortCodeHost::report(const ShortCodeHostState& state) {
  // The handler may drop the last reference to the host, or replace onState; keep and the copied
  // function both last until the call returns.
  const auto keep = shared_from_this();
  if (auto call = onState) call(state);
}

void ShortCodeHost::fail() {
  stop();
  report(ShortCodeHostState::of(ShortCodeHostState::Kind::unavailable));
}

// The code is displayed only once the service is established, when peers can find it. After
// acceptance the publication is withdrawn on purpose, so its state no longer counts.
void ShortCodeHost::listenerState(std::uint64_t generation, DnsSdPublishState state) {
  if (!live(generation) || accepted_) return;
  if (state == DnsSdPublishState::established)
    report(ShortCodeHostState::display(invitation_->code(), deadline_));
  else if (state == DnsSdPublishState::failed)
    fail();
}

void ShortCodeHost::expire(std::uint64_t generation) {
  if (!live(generation) || accepted_) return;
  stop();
  report(ShortCodeHostState::of(ShortCodeHostState::Kind::expired));
}

void ShortCodeHost::takeConnections(std::uint64_t generation) {
  while (listener_ && live(generation) && listener_->hasPendingConnections()) {
    std::unique_ptr<QTcpSocket> socket(listener_->nextPendingConnection());
    // Qt makes the server the parent of the socket. Left so, destroying the listener would delete
    // a socket that a channel still owns.
    socket->setParent(nullptr);
    accept(generation, std::move(socket));
  }
}

void ShortCodeHost::accept(std::uint64_t generation, std::unique_ptr<QTcpSocket> socket) {
  if (accepted_ || connections_ >= codeAttemptLimit || !beforeDeadline()) {
    socket->abort();  // refused without a word, and not counted
    return;
  }
  // Counts connections over the whole session, not those open at once; a closed one does not give
  // its place back.
  ++connections_;
  // stop() does not reset nextKey_, so a key from an earlier session does not come round again in
  // the next.
  const std::uint64_t key = nextKey_++;
  Connection connection;
  connection.channel = CodeChannel::make(std::move(socket));
  connection.limit = services_.time->makeTimer();
  connection.limit->start(services_.time->now() + codeConnectionLimit, onNextTurn(alive_, [this, generation, key] {
                            if (live(generation)) closeChannel(key);
                          }));
  auto& channel = *connection.channel;
  std::weak_ptr<ShortCodeHost> weak = weak_from_this();
  channel.onClose = [weak, generation, key] {
    if (auto self = weak.lock()) self->closed(generation, key);
  };
  channel.onPacket = [weak, generation, key](const CodePacket& p) {
    if (auto self = weak.lock()) self->packet(generation, key, p);
  };
  // Must precede start(), since packet() looks the key up here. The channel reference survives the
  // move because the channel itself is on the heap.
  channels_.emplace(key, std::move(connection));
  channel.start();
}

void ShortCodeHost::closeChannel(std::uint64_t key) {
  if (auto it = channels_.find(key); it != channels_.end()) {
    // close() calls onClose, which erases the map entry through closed(), so this copy keeps the
    // channel alive meanwhile. A Connection reference held by the caller is dead afterwards, which
    // is why callers return straight away.
    const auto channel = it->second.channel;
    channel->close();
  }
}

void ShortCodeHost::packet(std::uint64_t generation, std::uint64_t key, const CodePacket& p) {
  auto it = channels_.find(key);
  if (it == channels_.end()) return;
  if (!live(generation) || accepted_ || !beforeDeadline()) return closeChannel(key);
  Connection& connection = it->second;
  if (const auto* h = std::get_if<CodeHello>(&p)) return hello(key, connection, h->publicKey);
  if (const auto* m = std::get_if<CodeProof>(&p)) return proof(key, connection, m->proof);
  closeChannel(key);  // a phone never sends a challenge or a finished
}

void ShortCodeHost::hello(std::uint64_t key, Connection& connection, std::span<const std::uint8_t> clientKey) {
  // Each connection gets one exchange; a second hello ends it.
  if (connection.exchange || connection.proofReceived) return closeChannel(key);
  try {
    connection.exchange = invitation_->begin(clientKey, services_.time->now());
  } catch (const CodeExchangeFailure&) {
    return closeChannel(key);
  }
  connection.channel->send(CodeChallenge{connection.exchange->salt(), connection.exchange->publicKey()});
}

void ShortCodeHost::proof(std::uint64_t key, Connection& connection, std::span<const std::uint8_t> clientProof) {
  if (!connection.exchange || connection.proofReceived) return closeChannel(key);
  // Set before the check, so a connection has a single try at the proof whatever the outcome.
  connection.proofReceived = true;
  CodeServerExchange::Confirmation confirmation;
  try {
    confirmation = connection.exchange->confirm(clientProof, payload_.view(), services_.time->now());
  } catch (const CodeExchangeFailure&) {
    return closeChannel(key);
  }
  if (!beforeDeadline()) return closeChannel(key);  // the expiry reports it

  // Set before the other channels close, so closed() just erases them and cannot report exhausted
  // attempts.
  accepted_ = true;
  sessionID_.reset();
  expiry_.reset();
  publication_.reset();
  if (listener_) QObject::disconnect(listener_.get(), nullptr, nullptr, nullptr);
  listener_.reset();
  const auto winner = connection.channel;
  // Keys are gathered first because closeChannel() erases from channels_, which would upset a loop
  // over it.
  std::vector<std::uint64_t> others;
  for (const auto& [other, c] : channels_)
    if (other != key) others.push_back(other);
  for (std::uint64_t other : others) closeChannel(other);
  winner->send(CodeFinished{confirmation.proof, confirmation.sealed});
  report(ShortCodeHostState::of(ShortCodeHostState::Kind::accepted));
}

void ShortCodeHost::closed(std::uint64_t generation, std::uint64_t key) {
  if (!live(generation)) return;
  channels_.erase(key);
  // Reported only when the last open connection has gone. If the limit were 5 and the fifth peer
  // failed while the third was still connected, the third could yet succeed, so the report waits
  // for it to close.
  if (!accepted_ && connections_ >= codeAttemptLimit && channels_.empty()) {
    stop();
    report(ShortCodeHostState::of(ShortCodeHostState::Kind::attemptsExhausted));
  }
}

}  // namespace TovikPairing
