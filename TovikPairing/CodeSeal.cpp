/*
 * Derives a session key from a shared secret and uses it to seal and open one payload with
 * AES-256-GCM. A sealed box is laid out as nonce, ciphertext, tag, and openCodePayload cuts it at
 * the same places where sealCodePayload wrote them. The pairing id enters twice, as HKDF salt and
 * inside the authenticated data, so a box opens only under the id it was sealed for. Every failure
 * leaves as a CodeCryptoFailure, with no partial result.
 */
#include "TovikPairing/CodeSeal.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

#include "TovikPairing/CodePairingError.h"

namespace TovikPairing {
namespace {

// Both ends must use the same text: changing it changes every derived key.
constexpr std::string_view keyInfo = "Tovik code pairing v1";
constexpr std::string_view identityPrefix = "TovikCode.v1.";
constexpr std::size_t keySize = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// May hold null when allocation fails, which is why both users test ctx before the first OpenSSL
// call.
CipherContext cipherContext() { return {EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free}; }

// OpenSSL takes int lengths here, so a size has to fit in an int.
int intSize(std::size_t n) { return static_cast<int>(n); }

}  // namespace

// The id is used exactly as spelled: "ab" gives "TovikCode.v1.ab" and "AB" a different identity,
// so both ends need the same letter case.
std::string codeIdentity(std::string_view id) { return std::string(identityPrefix) + std::string(id); }

SecretBytes codeSessionKey(const SecretBytes& shared, std::string_view id) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                EVP_KDF_CTX_free);
  SecretBytes key(keySize);
  // The parameters below only point at these strings, so they must outlive the derive call. A
  // length of 0 for the digest name makes OpenSSL measure it itself.
  std::string salt(id), info(keyInfo), digest("SHA256");
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(shared.view().data()),
                                        shared.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // A failed fetch leaves kdf null and therefore ctx null, so this one test covers each step.
  if (!ctx || EVP_KDF_derive(ctx.get(), key.data().data(), key.size(), params) != 1)
    throw CodeCryptoFailure(CodeCryptoError::sealFailed);
  return key;
}

CodeBytes sealCodePayload(const SecretBytes& key, std::string_view id, std::span<const std::uint8_t> payload,
                          const CodeRandom& random) {
  const std::string aad = codeIdentity(id);
  CodeBytes sealed(payload.size() + codeSealOverhead);
  const auto nonce = std::span(sealed).first(codeSealNonceSize);
  // GCM breaks down if a nonce repeats under one key, so every call draws a new one, straight into
  // the front of the box.
  if (!random.plain(nonce)) throw CodeCryptoFailure(CodeCryptoError::randomUnavailable);
  auto ctx = cipherContext();
  std::uint8_t* out = sealed.data() + codeSealNonceSize;
  int written = 0, ignored = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded. A null output marks the identity as authenticated but not encrypted. The tag
  // exists only after the final step.
  const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, intSize(codeSealNonceSize), nullptr) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.view().data(), nonce.data()) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, reinterpret_cast<const std::uint8_t*>(aad.data()),
                                    intSize(aad.size())) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), out, &written, payload.data(), intSize(payload.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), out + written, &ignored) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, intSize(codeSealTagSize),
                                      out + payload.size()) == 1;
  if (!ok) throw CodeCryptoFailure(CodeCryptoError::sealFailed);
  return sealed;
}

CodeBytes openCodePayload(const SecretBytes& key, std::string_view id, std::span<const std::uint8_t> sealed) {
  // Without this check the subtraction below would wrap around. A box of exactly the overhead is
  // allowed and means an empty payload.
  if (sealed.size() < codeSealOverhead) throw CodeCryptoFailure(CodeCryptoError::openFailed);
  const std::string aad = codeIdentity(id);
  const auto nonce = sealed.first(codeSealNonceSize);
  const auto cipher = sealed.subspan(codeSealNonceSize, sealed.size() - codeSealOverhead);
  // Copied because the control call takes a non-const pointer.
  CodeBytes tag(sealed.end() - codeSealTagSize, sealed.end());
  CodeBytes plain(cipher.size());
  auto ctx = cipherContext();
  int written = 0, ignored = 0;
  // Decryption fills plain before anything is verified; only the final call compares the tag, so
  // the tag has to be set ahead of it.
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, intSize(codeSealNonceSize), nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.view().data(), nonce.data()) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, reinterpret_cast<const std::uint8_t*>(aad.data()),
                                    intSize(aad.size())) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipher.data(), intSize(cipher.size())) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, intSize(codeSealTagSize), tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &ignored) == 1;
  if (!ok) {
    // Bytes that failed their tag are nobody's payload.
    OPENSSL_cleanse(plain.data(), plain.size());
    throw CodeCryptoFailure(CodeCryptoError::openFailed);
  }
  return plain;
}

}  // namespace TovikPairing
