#pragma once
// The phone's side of pairing by a six-digit code: browses the local network
// for computers offering a code, lets the user choose when several answer,
// proves the code to one of them and hands over the opened payload. The
// phone's interface reads `nearby`, `busy` and `message` and hears of every
// change through `onChange`. Main thread only; the limits run on the
// continuous clock.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodeClient.h"
#include "TovikPairing/CodePacket.h"
#include "TovikPairing/CodePairingServices.h"

namespace TovikPairing {

class CodeChannel;

inline constexpr std::chrono::seconds codeSearchLimit{30};
inline constexpr std::chrono::seconds codeExchangeLimit{10};

// What the phone shows, in one place.
namespace CodeDiscoveryText {
inline constexpr const char* looking = "Looking for your computer. Keep Connect with code open in Tovik's settings.";
inline constexpr const char* waiting = "Allow Local Network access and keep both devices on the same Wi-Fi.";
inline constexpr const char* browserFailed = "Couldn't find your computer. Check Local Network access and try again.";
inline constexpr const char* choose = "Choose your computer to connect.";
inline constexpr const char* tooManyAttempts = "Too many attempts. Generate a new code on your computer.";
inline constexpr const char* checking = "Checking the code securely\u2026";
inline constexpr const char* clientFailed = "Couldn't start code pairing. Try a new code.";
inline constexpr const char* didNotConnect =
    "That code didn't connect. Check the six digits or generate a new code on your computer.";
inline constexpr const char* didNotMatch = "That code didn't match. Generate a new code on your computer and try again.";
inline constexpr const char* timedOut = "Pairing timed out. Generate a new code on your computer and try again.";
inline constexpr const char* unnamedComputer = "Nearby computer";
}  // namespace CodeDiscoveryText

struct NearbyPairingMac {
  std::string id;    // the service name in lower case: the offer's session id
  std::string name;  // shown to the user
  bool operator==(const NearbyPairingMac&) const = default;
};

class CodeDiscovery : public std::enable_shared_from_this<CodeDiscovery> {
 public:
  enum class Phase { idle, searching, choosing, exchange };

  using Services = CodePairingServices;

  static std::shared_ptr<CodeDiscovery> make(Services services);
  ~CodeDiscovery();
  CodeDiscovery(const CodeDiscovery&) = delete;
  CodeDiscovery& operator=(const CodeDiscovery&) = delete;

  std::function<void(const CodeBytes&)> onInvitation;
  std::function<void()> onChange;

  // Throws CodePairingFailure: invalidCode, attemptsExhausted.
  void discover(const std::string& code);
  void choose(const std::string& id);
  void cancel();

  const std::vector<NearbyPairingMac>& nearby() const { return nearby_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& message() const { return message_; }
  Phase phase() const { return phase_; }

 private:
  explicit CodeDiscovery(Services services);

  void results(std::uint64_t generation, const std::vector<DnsSdFound>& found);
  void browserState(std::uint64_t generation, DnsSdBrowseState state);
  void packet(std::uint64_t generation, const CodePacket& packet);
  void finished(const CodeFinished& finished);
  void startLimit(std::chrono::seconds limit);
  void end(const char* message);
  void reset();
  void changed();
  bool live(std::uint64_t generation) const { return generation == generation_; }

  Services services_;
  std::vector<NearbyPairingMac> nearby_;
  bool busy_ = false;
  std::optional<std::string> message_;
  Phase phase_ = Phase::idle;
  std::unique_ptr<DnsSdBrowser> browser_;
  std::shared_ptr<CodeChannel> channel_;
  std::unique_ptr<CodeClient> client_;
  std::unique_ptr<ContinuousTimer> timer_;
  std::map<std::string, DnsSdFound> endpoints_;
  std::optional<std::string> code_;
  CodeAttemptBudget budget_;
  std::uint64_t generation_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace TovikPairing
