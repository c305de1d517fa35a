/*
 * Runs the inviting side of an SRP pairing. An invitation combines a six-digit code, given or
 * drawn, with a random id, a salt and a verifier. Its begin answers a client's public key with an
 * exchange, whose confirm checks the client's proof and returns the server's proof with the sealed
 * payload. Exchanges share their invitation, so the attempt count, expiry and consumed state hold
 * across them, and one invitation delivers at most one payload.
 */
#include "TovikPairing/CodeInvitation.h"

#include <openssl/crypto.h>

#include <cstdio>

#include "TovikPairing/CodeSeal.h"
#include "TovikPairing/Srp6a.h"

namespace TovikPairing {
namespace {

// 4,294,000,000 accepted draws: a whole multiple of a million, so every code
// is equally likely.
constexpr std::uint32_t highestFairDraw = 4'293'999'999u;

[[noreturn]] void fail(CodePairingError error) { throw CodePairingFailure(error); }

std::string randomSessionID(const CodeRandom& random) {
  std::uint8_t b[16];
  if (!random.plain(b)) fail(CodePairingError::invalidSession);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

SecretBytes drawSecret(const CodeRandom& random) {
  SecretBytes secret(32);
  if (!random.secret(secret.data())) throw CodeCryptoFailure(CodeCryptoError::randomUnavailable);
  return secret;
}

}  // namespace

std::string CodeInvitation::makeCode(const CodeRandom& random) {
  for (;;) {
    std::uint8_t bytes[4];
    if (!random.plain(bytes)) fail(CodePairingError::invalidSession);
    const std::uint32_t draw = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    // 2^32 is not a multiple of a million, so keeping the draws from 4,294,000,000 up would make
    // the codes 000000 to 967295 slightly likelier than the rest.
    if (draw > highestFairDraw) continue;
    char text[7];
    // Leading zeros are kept: a draw of 5,000,042 gives "000042".
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(draw % 1'000'000u));
    return text;
  }
}

bool CodeInvitation::validCode(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

std::shared_ptr<CodeInvitation> CodeInvitation::make(std::optional<std::string> code, ContinuousTime now,
                                                     CodeRandom random) {
  std::string digits = code ? std::move(*code) : makeCode(random);
  // A code passed in meets the same test as a drawn one, before an id or salt is made for it.
  if (!validCode(digits)) fail(CodePairingError::invalidCode);
  std::string id = randomSessionID(random);
  // The invitation must be owned by a shared_ptr, because begin calls shared_from_this.
  return std::shared_ptr<CodeInvitation>(
      new CodeInvitation(std::move(digits), std::move(id), now + codeLifetime, std::move(random)));
}

CodeInvitation::CodeInvitation(std::string code, std::string id, ContinuousTime expiresAt, CodeRandom random)
    : id_(std::move(id)), code_(std::move(code)), expiresAt_(expiresAt), salt_(codeSaltSize), random_(std::move(random)) {
  // The salt has to be filled before the verifier is derived from it. The client repeats the
  // private key derivation with the same salt, identity and code, so a change here must be matched
  // there.
  if (!random_.plain(salt_)) fail(CodePairingError::invalidSession);
  const Srp6a& srp = Srp6a::codePairing();
  verifier_ = srp.verifier(srp.privateKey(salt_, codeIdentity(id_), code_));
}

CodeInvitation::~CodeInvitation() { invalidate(); }

void CodeInvitation::invalidate() {
  consumed_ = true;
  // Wiped before clear, which would reset the length but could leave the digits in memory. A
  // second call, such as the one from the destructor, finds an empty string and does no harm.
  // Exchanges already begun then fail at the consumed check in confirm.
  OPENSSL_cleanse(code_.data(), code_.size());
  code_.clear();
}

std::unique_ptr<CodeServerExchange> CodeInvitation::begin(std::span<const std::uint8_t> clientPublicKey,
                                                          ContinuousTime now) {
  // The end is exclusive: at exactly expiresAt_ the code has expired. This refusal does not count
  // as an attempt.
  if (consumed_ || now >= expiresAt_) fail(CodePairingError::expired);
  if (attempts_ >= codeAttemptLimit) fail(CodePairingError::attemptsExhausted);
  ++attempts_;  // counts from here on, whatever follows
  if (clientPublicKey.size() != codeKeySize) fail(CodePairingError::invalidMessage);

  const Srp6a& srp = Srp6a::codePairing();
  SecretBytes b;
  CodeBytes B;
  // An empty B means the secret gave no usable public key. Both are replaced together, since the
  // shared secret must be computed from the b that belongs to B.
  do {
    b = drawSecret(random_);
    B = srp.serverPublicKey(b, verifier_);
  } while (B.empty());
  SecretBytes S = srp.serverSecret(clientPublicKey, B, verifier_, b);
  // The exchange holds a share of the invitation, so the salt, id and random source that confirm
  // reads outlive the caller's own pointer.
  return std::unique_ptr<CodeServerExchange>(new CodeServerExchange(
      shared_from_this(), CodeBytes(clientPublicKey.begin(), clientPublicKey.end()), std::move(B), std::move(S)));
}

CodeServerExchange::CodeServerExchange(std::shared_ptr<CodeInvitation> invitation, CodeBytes clientKey,
                                       CodeBytes publicKey, SecretBytes shared)
    : invitation_(std::move(invitation)),
      clientKey_(std::move(clientKey)),
      publicKey_(std::move(publicKey)),
      shared_(std::move(shared)) {}

CodeServerExchange::Confirmation CodeServerExchange::confirm(std::span<const std::uint8_t> clientProof,
                                                             std::span<const std::uint8_t> payload,
                                                             ContinuousTime now) {
  if (completed_) fail(CodePairingError::invalidMessage);
  completed_ = true;  // confirms at most once, even when this call fails
  if (clientProof.size() != codeProofSize || payload.size() > codePayloadLimit) fail(CodePairingError::invalidMessage);

  CodeInvitation& invitation = *invitation_;
  const Srp6a& srp = Srp6a::codePairing();
  const std::string identity = codeIdentity(invitation.id_);
  const SecretBytes K = srp.sessionKey(shared_);
  // Rebuilt from this side's values, so it matches when the client derived the same session key
  // from the code.
  const CodeBytes expected = srp.clientProof(identity, invitation.salt_, clientKey_, publicKey_, K);
  // A wrong proof ends this exchange but leaves the invitation unconsumed, so another begin may
  // follow while attempts and time remain.
  if (!Srp6a::proofsMatch(expected, clientProof)) throw CodeCryptoFailure(CodeCryptoError::clientProofWrong);
  CodeBytes serverProof = srp.serverProof(clientKey_, expected, K);

  // Tested again because time has passed since begin, and another exchange of the same invitation
  // may have delivered first.
  if (invitation.consumed_ || now >= invitation.expiresAt_) fail(CodePairingError::expired);
  // Set before sealing, so a failure while sealing still spends the invitation.
  invitation.consumed_ = true;  // one code delivers its payload once
  const SecretBytes key = codeSessionKey(shared_, invitation.id_);
  return {std::move(serverProof), sealCodePayload(key, invitation.id_, payload, invitation.random_)};
}

}  // namespace TovikPairing
