/*
 * Wraps OpenSSL for hashing data and files to hexadecimal text, for checking Ed25519 signatures
 * and for making them with a private key. Verification answers false for malformed input as well
 * as for a wrong signature, while key generation, export and signing throw when OpenSSL fails.
 * OpenSSL objects are held by smart pointers with their matching free functions, so early returns
 * and exceptions release them.
 */
#include "UpdateCrypto.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <TovikPairing/Base64.h>

#include <fstream>
#include <stdexcept>

namespace UpdateCrypto {

namespace {

constexpr size_t publicKeyLength = 32;
constexpr size_t signatureLength = 64;

std::string hex(const unsigned char* bytes, size_t length) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High half first, so the byte 0x3f becomes "3f".
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xf]);
  }
  return text;
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  // If this throws, the context is still freed, because the member already owns it.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

void Sha256::add(const void* bytes, size_t length) {
  // Skips empty input, whose pointer may be null.
  if (length > 0) EVP_DigestUpdate(context_.get(), bytes, length);
}

std::string Sha256::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &length);
  return hex(digest, length);
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.add(bytes);
  return digest.hexDigest();
}

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 digest;
  std::vector<char> buffer(65536);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Only gcount bytes are hashed, as the last read is usually short: a file of 70,000 bytes
    // gives 65,536 and then 4,464. Hashing the whole buffer would mix in bytes left from the read
    // before.
    digest.add(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end also sets the stream's fail bit, so only bad tells a read error from a normal
  // finish; testing `!in` here would reject every file.
  if (in.bad()) return std::nullopt;
  return digest.hexDigest();
}

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::string_view message,
                   std::span<const std::uint8_t> signature) {
  // The raw key and signature have fixed lengths, so anything else is refused before OpenSSL sees
  // it.
  if (publicKey.size() != publicKeyLength || signature.size() != signatureLength) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !context) return false;
  // No digest is named because Ed25519 does its own hashing; OpenSSL rejects one given here. The
  // message must then be passed whole in a single call, not in pieces.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // 0 is a bad signature and a negative value an error: only 1 verifies.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool verifyEd25519Base64(std::string_view publicKeyBase64, std::string_view message,
                         std::string_view signatureBase64) {
  auto key = TovikPairing::base64Decode(publicKeyBase64);
  auto signature = TovikPairing::base64Decode(signatureBase64);
  // Both decoded values are checked before they are dereferenced; their lengths are left to
  // verifyEd25519.
  return key && signature && verifyEd25519(*key, message, *signature);
}

SigningKey SigningKey::generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!key) throw std::runtime_error("Ed25519 keys are not available");
  // The SigningKey takes ownership of the raw pointer. Copies of it share the one key, which is
  // freed with the last of them.
  return SigningKey(key);
}

std::optional<SigningKey> SigningKey::fromPem(std::string_view pem) {
  // The BIO reads straight from the caller's text without copying it, so `pem` must stay valid
  // until the key is parsed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  if (!bio) return std::nullopt;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (!key) return std::nullopt;
  // PEM can hold other kinds of private key, such as RSA. Nothing owns the key yet at this point,
  // so a refused one has to be freed by hand.
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    return std::nullopt;
  }
  return SigningKey(key);
}

std::string SigningKey::pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // No cipher or passphrase is given, so the text holds the key unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("the key cannot be written");
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  // `data` points into the BIO's own memory, so the text is copied out before the BIO is freed on
  // return.
  return std::string(data, static_cast<size_t>(length));
}

std::vector<std::uint8_t> SigningKey::publicKey() const {
  std::vector<std::uint8_t> bytes(publicKeyLength);
  size_t length = bytes.size();
  // `length` goes in as the room in the buffer and comes back as the bytes written, which must be
  // exactly 32.
  if (EVP_PKEY_get_raw_public_key(key_.get(), bytes.data(), &length) != 1 || length != publicKeyLength)
    throw std::runtime_error("the public key cannot be read");
  return bytes;
}

std::vector<std::uint8_t> SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::vector<std::uint8_t> signature(signatureLength);
  size_t length = signature.size();
  // As in verifyEd25519, no digest is named and the message goes in whole. Ed25519 uses no
  // randomness when signing, so the same key and message give the same 64 bytes each time.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    throw std::runtime_error("the signature cannot be made");
  return signature;
}

}  // namespace UpdateCrypto
