#pragma once
// What can go wrong in code pairing. `CodePairingError` is the framework's
// own list; `CodeCryptoError` names the failures of the key exchange and of
// the sealed box underneath it. Both travel as exceptions derived from
// `CodeExchangeFailure`, so a caller that treats every failure of an
// exchange alike catches that one type.

#include <stdexcept>

namespace TovikPairing {

enum class CodePairingError {
  invalidCode,
  invalidSession,
  expired,
  attemptsExhausted,
  invalidMessage,
  authenticationFailed,  // part of the exported list; nothing raises it
};

enum class CodeCryptoError {
  clientKeyInvalid,   // A mod N = 0
  serverKeyInvalid,   // B mod N = 0, or u = 0
  clientProofWrong,
  serverProofWrong,
  sealFailed,
  openFailed,         // wrong key or altered bytes
  randomUnavailable,  // the secure random source refused
};

const char* describe(CodePairingError error);
const char* describe(CodeCryptoError error);

class CodeExchangeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CodePairingFailure : public CodeExchangeFailure {
 public:
  explicit CodePairingFailure(CodePairingError error) : CodeExchangeFailure(describe(error)), error_(error) {}
  CodePairingError error() const { return error_; }

 private:
  CodePairingError error_;
};

class CodeCryptoFailure : public CodeExchangeFailure {
 public:
  explicit CodeCryptoFailure(CodeCryptoError error) : CodeExchangeFailure(describe(error)), error_(error) {}
  CodeCryptoError error() const { return error_; }

 private:
  CodeCryptoError error_;
};

}  // namespace TovikPairing
