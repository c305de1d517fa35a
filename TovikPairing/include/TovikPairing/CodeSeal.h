#pragma once
// The session key and the sealed box of code pairing: HKDF-SHA256 from the
// SRP shared secret, AES-256-GCM in the combined layout nonce | ciphertext |
// tag, bound to the session by its additional data.

#include <string>
#include <string_view>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodeRandom.h"

namespace TovikPairing {

inline constexpr std::size_t codeSealNonceSize = 12;
inline constexpr std::size_t codeSealTagSize = 16;
inline constexpr std::size_t codeSealOverhead = codeSealNonceSize + codeSealTagSize;

// 32 bytes: HKDF(IKM = PAD(S), salt = id, info = "Tovik code pairing v1").
SecretBytes codeSessionKey(const SecretBytes& shared, std::string_view id);

// "TovikCode.v1." followed by the session id: the SRP identity and the
// sealed box's additional data.
std::string codeIdentity(std::string_view id);

// Throws CodeCryptoFailure (sealFailed, randomUnavailable).
CodeBytes sealCodePayload(const SecretBytes& key, std::string_view id, std::span<const std::uint8_t> payload,
                          const CodeRandom& random);
// Throws CodeCryptoFailure (openFailed) for a short form, a wrong key or
// altered bytes; never returns part of a payload that failed its tag.
CodeBytes openCodePayload(const SecretBytes& key, std::string_view id, std::span<const std::uint8_t> sealed);

}  // namespace TovikPairing
