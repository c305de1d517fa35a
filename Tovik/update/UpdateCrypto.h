#pragma once
// The two primitives the self-update trusts: SHA-256 for file contents and
// Ed25519 (RFC 8032) for the feed and bundle signatures, both through
// OpenSSL's EVP interface.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace UpdateCrypto {

// A running SHA-256 computation.
class Sha256 {
 public:
  Sha256();
  void add(const void* bytes, size_t length);
  void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
  // The digest as 64 lower-case hexadecimal digits; ends the computation.
  std::string hexDigest();

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

std::string sha256Hex(std::string_view bytes);
// None when the file cannot be read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file);

// Whether `signature` is a valid Ed25519 signature of `message` under the raw
// 32-byte public key. Only a verification that succeeds outright counts.
bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::string_view message,
                   std::span<const std::uint8_t> signature);
// The same with the key and signature as padded base64 text; false when
// either does not decode to the right length.
bool verifyEd25519Base64(std::string_view publicKeyBase64, std::string_view message,
                         std::string_view signatureBase64);

// A private signing key, as the release tool keeps it (PKCS #8 PEM).
class SigningKey {
 public:
  static SigningKey generate();
  // None when the text is not an Ed25519 private key.
  static std::optional<SigningKey> fromPem(std::string_view pem);

  std::string pem() const;
  std::vector<std::uint8_t> publicKey() const;
  std::vector<std::uint8_t> sign(std::string_view message) const;

 private:
  explicit SigningKey(EVP_PKEY* key) : key_(key, &EVP_PKEY_free) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace UpdateCrypto
