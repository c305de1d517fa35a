#pragma once
// SRP-6a as RFC 5054 fixes it, generic over the group (N, g) and the hash, so
// the same code runs the RFC's own test vectors and code pairing's 2048-bit
// group with SHA-256. Numbers go in and out as big-endian bytes; every number
// that enters a hash is left-padded to the byte width of N (PAD).
//
// Secret exponents (b, x and a + u·x) are raised in constant time; proofs are
// compared in constant time; every secret intermediate is wiped.

#include <memory>
#include <string_view>

#include "TovikPairing/CodeBytes.h"

namespace TovikPairing {

enum class SrpHash { sha1, sha256 };

class Srp6a {
 public:
  Srp6a(std::string_view primeHex, unsigned generator, SrpHash hash);
  ~Srp6a();
  Srp6a(const Srp6a&) = delete;
  Srp6a& operator=(const Srp6a&) = delete;

  // The RFC 5054 2048-bit group with SHA-256: the one code pairing speaks.
  static const Srp6a& codePairing();

  std::size_t width() const;
  CodeBytes pad(std::span<const std::uint8_t> number) const;
  CodeBytes hash(std::initializer_list<std::span<const std::uint8_t>> parts) const;

  // k = H(N | PAD(g)).
  CodeBytes multiplier() const;
  // x = H(salt | H(I | ":" | P)).
  SecretBytes privateKey(std::span<const std::uint8_t> salt, std::string_view identity,
                         std::string_view password) const;
  // PAD(v), v = g^x.
  CodeBytes verifier(const SecretBytes& x) const;
  // PAD(A), A = g^a; empty when A mod N = 0 (draw a again).
  CodeBytes clientPublicKey(const SecretBytes& a) const;
  // PAD(B), B = k·v + g^b; empty when B mod N = 0 (draw b again).
  CodeBytes serverPublicKey(const SecretBytes& b, std::span<const std::uint8_t> verifier) const;
  // u = H(PAD(A) | PAD(B)).
  CodeBytes scrambler(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B) const;
  // PAD(S) on the server: (A·v^u)^b. Throws clientKeyInvalid for A mod N = 0.
  SecretBytes serverSecret(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B,
                           std::span<const std::uint8_t> verifier, const SecretBytes& b) const;
  // PAD(S) on the client: (B − k·g^x)^(a + u·x). Throws serverKeyInvalid for
  // B mod N = 0 or u = 0.
  SecretBytes clientSecret(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B, const SecretBytes& x,
                           const SecretBytes& a) const;
  // K = H(PAD(S)).
  SecretBytes sessionKey(const SecretBytes& S) const;
  // M1 = H((H(N) xor H(PAD(g))) | H(I) | salt | PAD(A) | PAD(B) | K).
  CodeBytes clientProof(std::string_view identity, std::span<const std::uint8_t> salt,
                        std::span<const std::uint8_t> A, std::span<const std::uint8_t> B, const SecretBytes& K) const;
  // M2 = H(PAD(A) | M1 | K).
  CodeBytes serverProof(std::span<const std::uint8_t> A, std::span<const std::uint8_t> M1, const SecretBytes& K) const;

  // Equal lengths and equal bytes, every byte looked at.
  static bool proofsMatch(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> given);

 private:
  struct Group;
  std::unique_ptr<Group> group_;
};

}  // namespace TovikPairing
