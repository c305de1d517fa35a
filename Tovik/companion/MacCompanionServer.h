#pragma once
// The computer's end of the iPhone link: pairs one phone (by QR code or by a
// six-digit code), keeps the pairing in the keyring, listens on a private
// TLS pre-shared-key port announced over DNS-SD, and sends the agent team's
// status to the paired phone. Main thread only. Every callback captures the
// generation it was scheduled under and is dropped once `stop` renewed it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "CodexClock.h"
#include "CodexSnapshot.h"
#include "CompanionChannel.h"
#include "CompanionCredentialStorage.h"
#include "CompanionPairing.h"
#include "Published.h"
#include "TovikPairing/CodePairingServices.h"
#include "TovikPairing/ContinuousTimer.h"
#include "TovikPairing/DnsSd.h"
#include "TovikPairing/ShortCodeHost.h"
#include "UserDefaults.h"

class CompanionListener;

// What the settings pane shows, published as one value.
struct CompanionServerState {
  std::optional<std::string> invitation;  // while a QR pairing waits for its phone
  std::optional<std::string> shortCode;
  std::optional<TovikPairing::ContinuousTime> codeExpiresAt;
  bool codePairingActive = false;
  bool paired = false;
  bool phoneConnected = false;
  std::string message;
  bool starting = false;
  bool operator==(const CompanionServerState&) const = default;
};

class MacCompanionServer {
 public:
  static constexpr const char* enabledKey = "companionEnabled";
  static constexpr const char* serviceType = "_tovikcomp._tcp";
  static constexpr std::size_t connectionLimit = 4;
  static constexpr std::chrono::seconds helloLimit{8};

  struct Services {
    std::shared_ptr<CompanionCredentialStorage> storage;
    UserDefaults* defaults = nullptr;
    std::shared_ptr<TovikPairing::DnsSd> dnsSd;
    std::shared_ptr<TovikPairing::ContinuousTimeSource> time;  // every limit and countdown
    std::shared_ptr<const CodexClock> clock;                    // dates the phone reads
    std::function<std::string()> computerName;                  // empty when unknown
    CompanionPairing::RandomFill random = CompanionPairing::systemRandom();
    TovikPairing::CodeRandom codeRandom = TovikPairing::CodeRandom::system();
    // The keyring, the preferences file, Avahi and the machine's clocks.
    static Services standard();
  };

  explicit MacCompanionServer(Services services);
  ~MacCompanionServer();
  MacCompanionServer(const MacCompanionServer&) = delete;
  MacCompanionServer& operator=(const MacCompanionServer&) = delete;

  static MacCompanionServer& shared();

  Published<CompanionServerState> state;
  // The last agent-team snapshot, sent to phones by `publish`.
  CodexSnapshot snapshot;

  // Re-opens the link of a stored pairing at launch; `done` runs on the main
  // thread once it has nothing more to do.
  void restore(std::function<void()> done = {});
  // Ends the code host, the listener, every connection and timer.
  void stop();
  // Stops, unpairs and deletes the stored credential; true when it is gone.
  bool forget();
  void beginPairing(bool withCode);
  void listen(const CompanionPairing& pairing);
  // Sends the current status to every authenticated phone.
  void publish();

  const std::optional<CompanionCredential>& credential() const { return credential_; }
  TovikPairing::ContinuousTime continuousNow() const { return services_.time->now(); }
  std::size_t authenticatedPhones() const { return authenticated_.size(); }
  std::size_t openConnections() const { return channels_.size(); }
  bool isListening() const { return listener_ != nullptr; }
  bool hostRunning() const { return codeHost_ != nullptr; }
  std::uint16_t port() const;

 private:
  struct Connection {
    std::shared_ptr<CompanionChannel> channel;
    std::unique_ptr<TovikPairing::ContinuousTimer> helloDeadline;
  };
  // A pairing as the listener was started with it, with its expiry on the
  // continuous clock (none for a stored pairing).
  struct Offer {
    CompanionPairing pairing;
    std::optional<TovikPairing::ContinuousTime> expiresAt;
  };

  // Changes the published state once, telling its readers once.
  void update(const std::function<void(CompanionServerState&)>& change);
  void setMessage(const char* message);
  void listen(const Offer& offer);
  void listenerState(std::uint64_t generation, const Offer& offer, TovikPairing::DnsSdPublishState published);
  void listenerReady(std::uint64_t generation, const Offer& offer);
  void startNumericHost(const Offer& offer, std::uint64_t generation);
  void hostState(std::uint64_t generation, const TovikPairing::ShortCodeHostState& host);
  void stopHost();
  void expire(std::uint64_t generation);

  void accept(std::shared_ptr<CompanionChannel> channel, const Offer& offer, std::uint64_t generation);
  void closed(std::uint64_t id);
  void received(std::uint64_t id, const Offer& offer, const CompanionMessage& message);
  std::shared_ptr<Connection> releaseLater(Connection connection);
  void hello(std::uint64_t id, const Offer& offer, const std::string& phoneID);
  bool helloAllowed(std::uint64_t id, const Offer& offer, const std::string& phoneID) const;
  bool completePairing(const Offer& offer, const std::string& phoneID);
  void closeChannel(std::uint64_t id);
  void sendStatus(CompanionChannel& channel);
  bool expired(const Offer& offer) const;

  Services services_;
  QObject context_;  // queued work and background loads die with the server
  std::shared_ptr<TovikPairing::ShortCodeHost> codeHost_;
  std::unique_ptr<CompanionListener> listener_;
  std::unique_ptr<TovikPairing::DnsSdPublication> publication_;
  std::optional<CompanionCredential> credential_;
  std::optional<Offer> pending_;
  std::unique_ptr<TovikPairing::ContinuousTimer> expiry_;
  std::map<std::uint64_t, Connection> channels_;
  std::set<std::uint64_t> authenticated_;
  std::uint64_t generation_ = 1;
  std::uint64_t nextConnection_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
