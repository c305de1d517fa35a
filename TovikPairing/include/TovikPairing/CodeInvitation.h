#pragma once
// The computer's side of pairing by a six-digit code: one `CodeInvitation`
// per shown code, one `CodeServerExchange` per phone that said hello. Both
// belong to the main thread.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodePairingError.h"
#include "TovikPairing/CodeRandom.h"
#include "TovikPairing/ContinuousClock.h"

namespace TovikPairing {

inline constexpr std::chrono::seconds codeLifetime{120};
inline constexpr int codeAttemptLimit = 5;
inline constexpr std::size_t codePayloadLimit = 2048;
inline constexpr std::size_t codeSaltSize = 32;
inline constexpr std::size_t codeKeySize = 256;
inline constexpr std::size_t codeProofSize = 32;

class CodeServerExchange;

class CodeInvitation : public std::enable_shared_from_this<CodeInvitation> {
 public:
  // Six ASCII digits, every code equally likely. Throws invalidSession when
  // the random source fails.
  static std::string makeCode(const CodeRandom& random = CodeRandom::system());
  static bool validCode(std::string_view code);

  // Makes a code when none is given. Throws invalidSession, invalidCode.
  static std::shared_ptr<CodeInvitation> make(std::optional<std::string> code, ContinuousTime now,
                                              CodeRandom random = CodeRandom::system());

  // Counts an attempt; throws expired, attemptsExhausted, invalidMessage, or
  // CodeCryptoFailure for A mod N = 0.
  std::unique_ptr<CodeServerExchange> begin(std::span<const std::uint8_t> clientPublicKey, ContinuousTime now);
  // Ends the invitation and wipes its code.
  void invalidate();
  ~CodeInvitation();

  const std::string& id() const { return id_; }
  const std::string& code() const { return code_; }
  ContinuousTime expiresAt() const { return expiresAt_; }
  int attempts() const { return attempts_; }
  bool consumed() const { return consumed_; }

 private:
  friend class CodeServerExchange;
  CodeInvitation(std::string code, std::string id, ContinuousTime expiresAt, CodeRandom random);

  std::string id_;
  std::string code_;
  ContinuousTime expiresAt_;
  CodeBytes salt_;
  CodeBytes verifier_;
  int attempts_ = 0;
  bool consumed_ = false;
  CodeRandom random_;
};

class CodeServerExchange {
 public:
  struct Confirmation {
    CodeBytes proof;   // M2
    CodeBytes sealed;  // the payload's sealed combined form
  };

  // Consumes the invitation; throws invalidMessage, expired,
  // CodeCryptoFailure for a wrong proof or a sealing failure.
  Confirmation confirm(std::span<const std::uint8_t> clientProof, std::span<const std::uint8_t> payload,
                       ContinuousTime now);

  const CodeBytes& salt() const { return invitation_->salt_; }
  const CodeBytes& publicKey() const { return publicKey_; }
  bool completed() const { return completed_; }

 private:
  friend class CodeInvitation;
  CodeServerExchange(std::shared_ptr<CodeInvitation> invitation, CodeBytes clientKey, CodeBytes publicKey,
                     SecretBytes shared);

  std::shared_ptr<CodeInvitation> invitation_;
  CodeBytes clientKey_;
  CodeBytes publicKey_;
  SecretBytes shared_;
  bool completed_ = false;
};

}  // namespace TovikPairing
