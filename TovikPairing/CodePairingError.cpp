/*
 * Maps pairing and crypto error codes to fixed English sentences. Both overloads return string
 * literals, so the pointers stay valid for the whole run and must not be freed.
 */
#include "TovikPairing/CodePairingError.h"

namespace TovikPairing {

const char* describe(CodePairingError error) {
  // Without a default label the compiler can warn when a new enumerator has no text.
  switch (error) {
    case CodePairingError::invalidCode: return "The pairing code is not six digits.";
    case CodePairingError::invalidSession: return "A pairing session could not be started.";
    case CodePairingError::expired: return "The pairing code has expired.";
    case CodePairingError::attemptsExhausted: return "Too many tries with this pairing code.";
    case CodePairingError::invalidMessage: return "The other device sent a message that does not fit.";
    case CodePairingError::authenticationFailed: return "The pairing code did not match.";
  }
  // Reached for a value outside the enumerators, which a cast can produce, so the caller still
  // gets a usable string.
  return "Pairing failed.";
}

const char* describe(CodeCryptoError error) {
  // In these texts the client is the phone and the server is the computer, so a new entry should
  // keep to that pairing.
  switch (error) {
    case CodeCryptoError::clientKeyInvalid: return "The phone's key is not usable.";
    case CodeCryptoError::serverKeyInvalid: return "The computer's key is not usable.";
    case CodeCryptoError::clientProofWrong: return "The phone did not prove the code.";
    case CodeCryptoError::serverProofWrong: return "The computer did not prove the code.";
    case CodeCryptoError::sealFailed: return "The pairing data could not be sealed.";
    case CodeCryptoError::openFailed: return "The pairing data could not be opened.";
    case CodeCryptoError::randomUnavailable: return "No secure random numbers are available.";
  }
  return "Pairing failed.";
}

}  // namespace TovikPairing
