/*
 * Runs the joining side of an SRP pairing. Construction checks the code and session id and draws a
 * key pair, respond turns the server's salt and public key into a client proof, and finish checks
 * the server's proof before opening the sealed payload. The calls must come in that order, because
 * respond stores the shared secret and proof that finish needs. The attempt budget stands apart
 * and refuses a code whose tries are used up.
 */
#include "TovikPairing/CodeClient.h"

#include <cctype>

#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/CodeSeal.h"
#include "TovikPairing/Srp6a.h"

namespace TovikPairing {
namespace {

[[noreturn]] void fail(CodePairingError error) { throw CodePairingFailure(error); }

constexpr std::size_t sealedLimit = 4096;

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool isSessionID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The dashes split the 32 hex digits as 8-4-4-4-12; either letter case passes, and the version
    // and variant digits are not checked.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

CodeClient::CodeClient(std::string_view code, std::string_view sessionID, CodeRandom random)
    : random_(std::move(random)) {
  if (!CodeInvitation::validCode(code) || !isSessionID(sessionID)) fail(CodePairingError::invalidCode);
  // The id enters the SRP identity and the session key, so both sides need the same spelling;
  // CodeInvitation prints its ids in lower case.
  id_ = lowerCase(sessionID);
  code_ = std::string(code);
  // An empty public key means the drawn secret is unusable, so a new one is drawn until a key
  // results.
  do {
    a_ = SecretBytes(32);
    if (!random_.secret(a_.data())) throw CodeCryptoFailure(CodeCryptoError::randomUnavailable);
    publicKey_ = Srp6a::codePairing().clientPublicKey(a_);
  } while (publicKey_.empty());
}

CodeBytes CodeClient::respond(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> serverPublicKey) {
  if (shared_ || finished_) fail(CodePairingError::invalidMessage);
  if (salt.size() != codeSaltSize || serverPublicKey.size() != codeKeySize) fail(CodePairingError::invalidMessage);
  const Srp6a& srp = Srp6a::codePairing();
  const std::string identity = codeIdentity(id_);
  SecretBytes S = srp.clientSecret(publicKey_, serverPublicKey, srp.privateKey(salt, identity, code_), a_);
  const SecretBytes K = srp.sessionKey(S);
  CodeBytes M1 = srp.clientProof(identity, salt, publicKey_, serverPublicKey, K);
  // Set after the proof has been computed, so a challenge that throws earlier does not block a
  // later respond.
  shared_ = std::move(S);
  proof_ = M1;
  return M1;
}

CodeBytes CodeClient::finish(std::span<const std::uint8_t> serverProof, std::span<const std::uint8_t> sealedPayload) {
  if (finished_ || !shared_ || !proof_) fail(CodePairingError::invalidMessage);
  // The size checks come before finished_ is set, so a message of the wrong length does not use up
  // the one finish.
  if (serverProof.size() != codeProofSize) fail(CodePairingError::invalidMessage);
  if (sealedPayload.size() < codeSealOverhead || sealedPayload.size() > sealedLimit)
    fail(CodePairingError::invalidMessage);
  finished_ = true;  // finishes at most once, even when a later step fails
  const Srp6a& srp = Srp6a::codePairing();
  const SecretBytes K = srp.sessionKey(*shared_);
  // The server has to prove the shared secret before its payload is opened. Its proof covers the
  // client's own proof, which is why respond kept it.
  if (!Srp6a::proofsMatch(srp.serverProof(publicKey_, *proof_, K), serverProof))
    throw CodeCryptoFailure(CodeCryptoError::serverProofWrong);
  return openCodePayload(codeSessionKey(*shared_, id_), id_, sealedPayload);
}

void CodeAttemptBudget::begin(const std::string& newCode) {
  // A different code starts again at zero, while the same code keeps its count. The count is read
  // here but not raised.
  if (code != newCode) {
    code = newCode;
    attempts = 0;
  }
  if (attempts >= codeAttemptLimit) throw CodePairingFailure(CodePairingError::attemptsExhausted);
  claimed = false;
}

}  // namespace TovikPairing
