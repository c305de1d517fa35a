#pragma once
// The phone's side of pairing by a six-digit code: one `CodeClient` per
// attempt, and the try counter that keeps one code to five exchanges.

#include <optional>
#include <string>
#include <string_view>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodePairingError.h"
#include "TovikPairing/CodeRandom.h"

namespace TovikPairing {

class CodeClient {
 public:
  // Throws invalidCode for a code that is not six ASCII digits or a session
  // id that is not a UUID (either letter case).
  CodeClient(std::string_view code, std::string_view sessionID, CodeRandom random = CodeRandom::system());

  // M1; throws invalidMessage, or CodeCryptoFailure for B mod N = 0 or u = 0.
  CodeBytes respond(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> serverPublicKey);
  // The opened payload; throws invalidMessage, or CodeCryptoFailure for a
  // wrong server proof or a box that does not open.
  CodeBytes finish(std::span<const std::uint8_t> serverProof, std::span<const std::uint8_t> sealedPayload);

  const CodeBytes& publicKey() const { return publicKey_; }
  const std::string& id() const { return id_; }
  bool finished() const { return finished_; }

 private:
  std::string id_;
  std::string code_;
  SecretBytes a_;
  CodeBytes publicKey_;
  std::optional<SecretBytes> shared_;
  std::optional<CodeBytes> proof_;
  bool finished_ = false;
  CodeRandom random_;
};

// Kept by the phone across discoveries of one code.
struct CodeAttemptBudget {
  std::optional<std::string> code;
  int attempts = 0;
  bool claimed = false;

  // A new code starts a fresh count; throws attemptsExhausted after five.
  void begin(const std::string& newCode);
};

// Whether the text is a UUID in its 8-4-4-4-12 hexadecimal form.
bool isSessionID(std::string_view text);

}  // namespace TovikPairing
