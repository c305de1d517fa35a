/*
 * Fills byte spans from OpenSSL's private and public random generators; each lambda returns false
 * if OpenSSL cannot deliver.
 */
#include "TovikPairing/CodeRandom.h"

#include <openssl/rand.h>

namespace TovikPairing {

CodeRandom CodeRandom::system() {
  return {
      [](std::span<std::uint8_t> out) { return RAND_priv_bytes(out.data(), static_cast<int>(out.size())) == 1; },
      [](std::span<std::uint8_t> out) { return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1; },
  };
}

}  // namespace TovikPairing
