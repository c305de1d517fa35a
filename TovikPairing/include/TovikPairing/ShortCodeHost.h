#pragma once
// The computer's side of pairing by a six-digit code: listens on a free TCP
// port, announces it over DNS-SD under a fresh session id, takes on at most
// five connections and hands the sealed payload to the first phone that
// proves the code. Everything it has to say arrives through `onState`.
// Main thread only; every limit runs on the continuous clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodePacket.h"
#include "TovikPairing/CodePairingServices.h"
#include "TovikPairing/ContinuousClock.h"

class QTcpServer;
class QTcpSocket;

namespace TovikPairing {

class CodeChannel;
class CodeInvitation;
class CodeServerExchange;

inline constexpr std::chrono::seconds codeConnectionLimit{10};
inline constexpr std::size_t codeNameCharacterLimit = 60;
inline constexpr const char* codeNameTxtKey = "name";

struct ShortCodeHostState {
  enum class Kind { display, accepted, expired, attemptsExhausted, unavailable };
  Kind kind = Kind::unavailable;
  std::string code;             // display only
  ContinuousTime expiresAt{};   // display only

  static ShortCodeHostState display(std::string code, ContinuousTime expiresAt) {
    return {Kind::display, std::move(code), expiresAt};
  }
  static ShortCodeHostState of(Kind kind) { return {kind, {}, {}}; }
  bool operator==(const ShortCodeHostState&) const = default;
};

// The port could not be listened on.
class CodeListenFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The computer's name as announced: cleaned and cut to 60 characters, then
// cut further at a character boundary until "name=" and it fit one TXT entry.
std::string codeServiceTxtName(std::string_view computerName);

class ShortCodeHost : public std::enable_shared_from_this<ShortCodeHost> {
 public:
  using Services = CodePairingServices;

  static std::shared_ptr<ShortCodeHost> make(Services services);
  ~ShortCodeHost();
  ShortCodeHost(const ShortCodeHost&) = delete;
  ShortCodeHost& operator=(const ShortCodeHost&) = delete;

  std::function<void(const ShortCodeHostState&)> onState;

  // Throws CodePairingFailure (invalidMessage, invalidSession, expired) or
  // CodeListenFailure; any earlier offer is stopped first in every case.
  void start(std::span<const std::uint8_t> payload, std::string_view computerName,
             std::optional<ContinuousTime> expiresAt = std::nullopt);
  // Ends the offer; reports nothing.
  void stop();

  const std::optional<std::string>& sessionID() const { return sessionID_; }
  // The listening port, 0 when not listening.
  std::uint16_t port() const;
  int connections() const { return connections_; }

 private:
  struct Connection {
    std::shared_ptr<CodeChannel> channel;
    std::unique_ptr<ContinuousTimer> limit;
    std::unique_ptr<CodeServerExchange> exchange;
    bool proofReceived = false;
    ~Connection();
    Connection() = default;
    Connection(Connection&&) noexcept;
  };
  explicit ShortCodeHost(Services services);

  void listenerState(std::uint64_t generation, DnsSdPublishState state);
  void takeConnections(std::uint64_t generation);
  void accept(std::uint64_t generation, std::unique_ptr<QTcpSocket> socket);
  void packet(std::uint64_t generation, std::uint64_t key, const CodePacket& packet);
  void hello(std::uint64_t key, Connection& connection, std::span<const std::uint8_t> clientKey);
  void proof(std::uint64_t key, Connection& connection, std::span<const std::uint8_t> proof);
  void closed(std::uint64_t generation, std::uint64_t key);
  void expire(std::uint64_t generation);
  void closeChannel(std::uint64_t key);
  void fail();
  void report(const ShortCodeHostState& state);
  bool live(std::uint64_t generation) const { return generation == generation_; }
  bool beforeDeadline() const { return services_.time->now() < deadline_; }

  Services services_;
  std::unique_ptr<QTcpServer> listener_;
  std::unique_ptr<DnsSdPublication> publication_;
  std::optional<std::string> sessionID_;
  std::shared_ptr<CodeInvitation> invitation_;
  std::map<std::uint64_t, Connection> channels_;
  std::unique_ptr<ContinuousTimer> expiry_;
  // Holds the pre-shared key: wiped when the offer ends.
  SecretBytes payload_;
  ContinuousTime deadline_{};
  std::uint64_t generation_ = 1;
  std::uint64_t nextKey_ = 1;
  int connections_ = 0;
  bool accepted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace TovikPairing
