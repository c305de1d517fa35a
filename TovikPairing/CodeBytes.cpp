/*
 * Overwrites a secret's buffer through OPENSSL_cleanse, which is not optimised away as a plain
 * memset before release could be.
 */
#include "TovikPairing/CodeBytes.h"

#include <openssl/crypto.h>

namespace TovikPairing {

void SecretBytes::wipe() noexcept {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace TovikPairing
