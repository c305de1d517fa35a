/*
 * Runs the link from launch or pairing up to the moment a phone connects. restore and beginPairing
 * both lead to listen, which opens a TLS listener and announces it; the outcome of the
 * announcement then shows the QR invitation, starts the short-code host or reports a stored
 * pairing as linked. stop advances generation_, so callbacks that captured an older number leave
 * the state alone. Objects that may be in the middle of calling the server are torn down on a
 * later event-loop turn. forget builds on stop, and beginPairing on forget, so a new pairing
 * starts from a cleared server.
 */
#include "MacCompanionServer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

#include "CodexUUID.h"
#include "CompanionCredentialLoad.h"
#include "CompanionFailure.h"
#include "CompanionKeychain.h"
#include "CompanionListener.h"
#include "CompanionServerText.h"
#include "CompanionSnapshot.h"
#include "ComputerName.h"
#include "TovikPairing/AvahiDnsSd.h"

using namespace TovikPairing;

namespace {

std::string lowercase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Work for the next event-loop turn, dropped when the server is gone.
void later(QObject* context, std::function<void()> work) {
  // A queued connection goes through the event loop even when caller and context share a thread,
  // so the work cannot run inside the current call.
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// Avahi is reached only once the link is used: a computer that never pairs
// a phone never talks to the daemon.
class AvahiOnFirstUse final : public DnsSd {
 public:
  std::unique_ptr<DnsSdPublication> publish(const DnsSdService& service,
                                            std::function<void(DnsSdPublishState)> onState) override {
    return backend().publish(service, std::move(onState));
  }
  std::unique_ptr<DnsSdBrowser> browse(const std::string& type,
                                       std::function<void(const std::vector<DnsSdFound>&)> onResults,
                                       std::function<void(DnsSdBrowseState)> onState) override {
    return backend().browse(type, std::move(onResults), std::move(onState));
  }

 private:
  DnsSd& backend() {
    // The backend is made once and then kept, so publishing and browsing share it.
    if (!backend_) backend_ = makeAvahiDnsSd();
    return *backend_;
  }
  std::shared_ptr<DnsSd> backend_;
};

}  // namespace

MacCompanionServer::Services MacCompanionServer::Services::standard() {
  Services services;
  services.storage = std::make_shared<CompanionKeychain>();
  services.defaults = &UserDefaults::standard();
  services.dnsSd = std::make_shared<AvahiOnFirstUse>();
  services.time = std::make_shared<SystemContinuousTime>();
  services.clock = CodexClock::system();
  // The name is looked up at each call, so a pairing carries the name the computer has at that
  // moment.
  services.computerName = [] { return ComputerName::shared().current(); };
  return services;
}

MacCompanionServer& MacCompanionServer::shared() {
  static MacCompanionServer server(Services::standard());
  return server;
}

namespace {
CompanionServerState initialState() {
  CompanionServerState initial;
  initial.message = CompanionServerText::unpaired;
  return initial;
}
}  // namespace

MacCompanionServer::MacCompanionServer(Services services) : state(initialState()), services_(std::move(services)) {}

MacCompanionServer::~MacCompanionServer() {
  *alive_ = false;
  // The code host goes first, with its callback cleared, so it cannot report into a half-destroyed
  // server.
  stopHost();
  for (auto& [id, connection] : channels_) {
    // Both callbacks are cleared before close. Otherwise closing could reach closed, which erases
    // from channels_ while this loop is walking it.
    connection.channel->onClose = nullptr;
    connection.channel->onMessage = nullptr;
    connection.channel->close();
  }
}

void MacCompanionServer::update(const std::function<void(CompanionServerState&)>& change) {
  // The change is made on a copy, so state.get() still returns the old value until set is called.
  // Several fields changed in one call therefore appear together.
  CompanionServerState next = state.get();
  change(next);
  state.set(next);
}

void MacCompanionServer::setMessage(const char* message) {
  update([&](CompanionServerState& s) { s.message = message; });
}

std::uint16_t MacCompanionServer::port() const { return listener_ ? listener_->serverPort() : 0; }

bool MacCompanionServer::expired(const Offer& offer) const {
  // The limit itself counts as expired: with an expiry at 600 s, 599 s is still valid and 600 s is
  // not. An offer without an expiry, as for a stored pairing, never expires.
  return offer.expiresAt && services_.time->now() >= *offer.expiresAt;
}

// A connection may be ended from inside its own channel or deadline; both
// stay alive until that call has returned.
std::shared_ptr<MacCompanionServer::Connection> MacCompanionServer::releaseLater(Connection connection) {
  auto held = std::make_shared<Connection>(std::move(connection));
  // The empty lambda exists only for its capture: it holds a second reference, which is let go
  // when the queued call is destroyed.
  later(&context_, [held] {});
  return held;
}

// ---- Lifecycle

void MacCompanionServer::restore(std::function<void()> done) {
  const bool enabled = services_.defaults->value(enabledKey).boolValue().value_or(false);
  if (!enabled || listener_) {
    if (done) done();
    return;
  }
  update([](CompanionServerState& s) { s.starting = true; });
  const std::uint64_t generation = generation_;
  loadCredentialInBackground(services_.storage, &context_, [this, generation, done](CompanionLoadResult result) {
    // A stop or a new pairing during the load has advanced generation_, and the loaded credential
    // must not overwrite what came after.
    if (generation == generation_) {
      update([](CompanionServerState& s) { s.starting = false; });
      if (!result.credential) {
        setMessage(CompanionServerText::loadFailed);
      } else {
        credential_ = result.credential;
        update([](CompanionServerState& s) { s.paired = true; });
        listen(credential_->pairing);
      }
    }
    if (done) done();
  });
}

void MacCompanionServer::stop() {
  // This comes first so that any callback set off by the teardown below already sees itself as
  // outdated.
  ++generation_;
  stopHost();
  update([](CompanionServerState& s) {
    s.shortCode.reset();
    s.codeExpiresAt.reset();
    s.codePairingActive = false;
  });
  expiry_.reset();
  publication_.reset();
  listener_.reset();
  // The map is emptied before any channel closes, so a close that calls back into closed finds no
  // entry and cannot disturb the loop. releaseLater keeps each connection alive past this call,
  // since stop may have been reached from one of them.
  auto taken = std::exchange(channels_, {});
  authenticated_.clear();
  for (auto& [id, connection] : taken) releaseLater(std::move(connection))->channel->close();
  pending_.reset();
  update([](CompanionServerState& s) {
    s.invitation.reset();
    s.phoneConnected = false;
    s.starting = false;
  });
}

bool MacCompanionServer::forget() {
  stop();
  // The preference is cleared before the keyring is touched. If the removal fails, restore still
  // will not reopen the link at the next launch.
  services_.defaults->set(enabledKey, false);
  credential_.reset();
  update([](CompanionServerState& s) { s.paired = false; });
  try {
    services_.storage->remove();
  } catch (const CompanionError&) {
    setMessage(CompanionServerText::forgetFailed);
    return false;
  }
  setMessage(CompanionServerText::unpaired);
  return true;
}

void MacCompanionServer::beginPairing(bool withCode) {
  // An existing pairing is not replaced here; forget has to be called first.
  if (state.get().paired) return;
  if (!forget()) return;
  // This must follow forget, because the stop inside it clears codePairingActive. listenerReady
  // later reads the flag to choose between digits and QR code.
  update([&](CompanionServerState& s) { s.codePairingActive = withCode; });
  std::string name = services_.computerName ? services_.computerName() : std::string();
  if (name.empty()) name = CompanionServerText::computerFallback;
  Offer offer;
  try {
    offer.pairing = CompanionPairing::make(name, services_.clock->now(), services_.random);
  } catch (const CompanionError&) {
    setMessage(CompanionServerText::codeUnavailable);
    return;
  }
  // The phone reads the wall-clock date; every check here runs on the
  // continuous clock, which neither a clock change nor a sleep can cheat.
  offer.expiresAt = services_.time->now() + std::chrono::seconds(static_cast<int>(CompanionPairing::lifetime));
  // helloAllowed compares against pending_, so it is set before the listener can deliver a phone.
  pending_ = offer;
  listen(offer);
  // Read after forget has advanced the number, so the timer belongs to this pairing and not to the
  // previous one.
  const std::uint64_t generation = generation_;
  expiry_ = services_.time->makeTimer();
  expiry_->start(*offer.expiresAt, [this, generation] { expire(generation); });
}

void MacCompanionServer::expire(std::uint64_t generation) {
  if (generation != generation_ || state.get().paired) return;
  // stop destroys the timer that is calling, so it waits for the next turn. The test is repeated
  // there because a phone may finish pairing in between.
  later(&context_, [this, generation] {
    if (generation != generation_ || state.get().paired) return;
    stop();
    setMessage(CompanionServerText::pairingExpired);
  });
}

// ---- Listener

void MacCompanionServer::listen(const CompanionPairing& pairing) {
  listen(Offer{pairing, std::nullopt});
}

void MacCompanionServer::listen(const Offer& offer) {
  const std::uint64_t generation = generation_;
  auto listener = std::unique_ptr<CompanionListener>();
  try {
    listener = std::make_unique<CompanionListener>(CompanionTransport::parameters(offer.pairing));
  } catch (const CompanionError&) {
  }
  // Port 0 lets the system pick a free port, which the DNS-SD announcement then passes on. A
  // pairing that parameters refused leaves listener null and ends in the same message as a failed
  // bind.
  if (!listener || !listener->listen(QHostAddress::Any, 0)) {
    update([](CompanionServerState& s) { s.starting = false; });
    setMessage(CompanionServerText::listenerUnavailable);
    return;
  }
  // The old announcement is withdrawn before its listener is replaced, so it does not outlive the
  // port it names.
  publication_.reset();
  listener_ = std::move(listener);
  update([](CompanionServerState& s) { s.starting = true; });
  listener_->onChannel = [this, offer, generation](std::shared_ptr<CompanionChannel> channel) {
    // With a limit of 4, a fifth connection is closed at once and never enters channels_.
    // Connections that have not said hello count too.
    if (generation != generation_ || channels_.size() >= connectionLimit) {
      channel->close();
      return;
    }
    accept(std::move(channel), offer, generation);
  };
  // Only the announced name is lowercased: an id "AB12" is published as "tovik-ab12", while the
  // TLS identity keeps its letter case.
  DnsSdService service{"tovik-" + lowercase(offer.pairing.id), serviceType, listener_->serverPort(), {}};
  publication_ = services_.dnsSd->publish(service, [this, offer, generation](DnsSdPublishState published) {
    listenerState(generation, offer, published);
  });
}

void MacCompanionServer::listenerState(std::uint64_t generation, const Offer& offer, DnsSdPublishState published) {
  if (generation != generation_) return;
  switch (published) {
    case DnsSdPublishState::waiting:
      setMessage(CompanionServerText::discoveryWaiting);
      break;
    case DnsSdPublishState::failed:
      // Stopping lets the publication go, which is the caller.
      later(&context_, [this, generation] {
        if (generation != generation_) return;
        stop();
        setMessage(CompanionServerText::listenerFailed);
      });
      break;
    case DnsSdPublishState::established:
      listenerReady(generation, offer);
      break;
  }
}

void MacCompanionServer::listenerReady(std::uint64_t generation, const Offer& offer) {
  const CompanionServerState& now = state.get();
  // In code pairing the invitation is never put into the published state; it goes to the code host
  // instead.
  if (now.codePairingActive && !now.paired) {
    startNumericHost(offer, generation);
    return;
  }
  const bool showInvitation = !now.paired && !expired(offer);
  std::optional<std::string> invitation;
  if (showInvitation) invitation = offer.pairing.invitation();
  update([&](CompanionServerState& s) {
    s.starting = false;
    if (showInvitation) s.invitation = invitation;
    s.message = s.paired ? CompanionServerText::linked : CompanionServerText::scanCode;
  });
}

// ---- Code host

void MacCompanionServer::stopHost() {
  if (!codeHost_) return;
  // Clearing the callback first keeps the host's own stop from coming back into hostState.
  codeHost_->onState = nullptr;
  codeHost_->stop();
  codeHost_.reset();
}

void MacCompanionServer::startNumericHost(const Offer& offer, std::uint64_t generation) {
  // The daemon may announce the listener again (after a restart); the old
  // code must not stay live beside the new one, since it delivers the key.
  stopHost();
  codeHost_ = ShortCodeHost::make({services_.dnsSd, services_.time, services_.codeRandom});
  update([](CompanionServerState& s) { s.starting = true; });
  codeHost_->onState = [this, generation](const ShortCodeHostState& host) { hostState(generation, host); };
  // The invitation holds the pre-shared key: the host keeps its own copy.
  std::string text;
  try {
    text = offer.pairing.invitation();
    const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    codeHost_->start(payload, offer.pairing.macName, offer.expiresAt);
  } catch (const std::exception&) {
    stop();
    setMessage(CompanionServerText::codeUnavailable);
  }
  // The text holds the key, so it is overwritten on success and failure alike. OPENSSL_cleanse is
  // used because a plain memset before destruction may be optimised away.
  OPENSSL_cleanse(text.data(), text.size());
}

void MacCompanionServer::hostState(std::uint64_t generation, const ShortCodeHostState& host) {
  if (generation != generation_) return;
  using Kind = ShortCodeHostState::Kind;
  switch (host.kind) {
    case Kind::display:
      update([&](CompanionServerState& s) {
        s.shortCode = host.code;
        s.codeExpiresAt = host.expiresAt;
        s.starting = false;
        s.message = CompanionServerText::enterDigits;
      });
      return;
    case Kind::accepted:
      // The digits have done their work, but the phone still has to connect and say hello.
      // starting stays true until completePairing clears it.
      update([](CompanionServerState& s) {
        s.shortCode.reset();
        s.starting = true;
        s.message = CompanionServerText::codeAccepted;
      });
      return;
    case Kind::expired:
    case Kind::attemptsExhausted:
    case Kind::unavailable:
      break;
  }
  // The host may be calling from inside itself; let it return first.
  later(&context_, [this, generation, kind = host.kind] {
    if (generation != generation_) return;
    stop();
    setMessage(kind == Kind::expired             ? CompanionServerText::codeExpired
               : kind == Kind::attemptsExhausted ? CompanionServerText::attemptsExhausted
                                                 : CompanionServerText::codeHostFailed);
  });
}
