#pragma once
// Where code pairing draws its randomness. The app always uses
// `CodeRandom::system()`; only tests hand in fixed bytes to replay a known
// exchange.

#include <cstdint>
#include <functional>
#include <span>

namespace TovikPairing {

struct CodeRandom {
  // Fills the span; false when the source failed.
  using Fill = std::function<bool(std::span<std::uint8_t>)>;
  Fill secret;  // private exponents a and b (RAND_priv_bytes)
  Fill plain;   // salt, nonce, session id and code digits (RAND_bytes)

  static CodeRandom system();
};

}  // namespace TovikPairing
