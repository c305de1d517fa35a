#pragma once
// The TLS settings of the phone link, for both ends (the Mac listens, the
// phone, or a stand-in for it, connects): TLS 1.2 only, the one pre-shared
// key suite PSK-AES128-GCM-SHA256, no certificates, no renegotiation,
// tickets or compression. The key is the pairing's 32 secret bytes and the
// identity "TovikCompanion.v1." followed by the pairing's id as stored; the
// listening end accepts no other identity.

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "CompanionPairing.h"
#include "TovikPairing/CodeBytes.h"

class CompanionTransport {
 public:
  static constexpr const char* cipherList = "PSK-AES128-GCM-SHA256";
  static constexpr const char* identityPrefix = "TovikCompanion.v1.";
  static constexpr int connectTimeoutMs = 8000;
  static constexpr int keepAliveIdleSeconds = 15;
  static constexpr int readLimit = 16384;  // bytes asked for per read

  // Throws CompanionError(invalidInvitation) when the pairing is not a
  // valid credential; an expired pairing is fine.
  static std::shared_ptr<const CompanionTransport> parameters(const CompanionPairing& pairing);

  CompanionTransport(const CompanionTransport&) = delete;
  CompanionTransport& operator=(const CompanionTransport&) = delete;

  SSL_CTX* serverContext() const { return server_.get(); }
  SSL_CTX* clientContext() const { return client_.get(); }
  const std::string& identity() const { return identity_; }

  // Copies the key into OpenSSL's buffer; 0 when it does not fit.
  unsigned int copyKey(unsigned char* out, unsigned int capacity) const;

 private:
  struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  CompanionTransport(TovikPairing::SecretBytes key, std::string identity);
  std::unique_ptr<SSL_CTX, ContextFree> makeContext(bool server) const;

  TovikPairing::SecretBytes key_;
  std::string identity_;
  std::unique_ptr<SSL_CTX, ContextFree> server_;
  std::unique_ptr<SSL_CTX, ContextFree> client_;
};
