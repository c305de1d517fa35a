// OpenSSL's direct SHA-256 functions, not EVP: EVP loads the configuration
// and the provider machinery first, which costs about a millisecond, as much
// as the whole rest of a hook process.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "CodexDigest.h"

#include <openssl/sha.h>

namespace CodexDigest {

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, bytes.data(), bytes.size());
  SHA256_Final(digest, &context);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

}  // namespace CodexDigest
