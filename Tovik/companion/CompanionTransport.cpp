/*
 * Builds the two OpenSSL contexts of the link from one pairing and supplies the pre-shared key
 * when a handshake asks for it. CompanionTransport::parameters turns a valid pairing into an
 * immutable object whose constructor makes a server and a client context, both carrying a raw
 * pointer back to it. During a handshake OpenSSL calls serverKey or clientKey, which follow that
 * pointer to the identity and copy the key out. The object therefore has to outlive every SSL made
 * from its contexts.
 */
#include "CompanionTransport.h"

#include <cstring>
#include <string_view>

#include "CompanionFailure.h"

namespace {

const CompanionTransport* transportOf(SSL* ssl) {
  return static_cast<const CompanionTransport*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

// Returning 0 tells OpenSSL there is no key for this peer, which makes the handshake fail.
unsigned int serverKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned int capacity) {
  const auto* transport = transportOf(ssl);
  // Exactly the stored identity, letter case included: a link keyed for
  // another pairing never completes.
  if (!identity || std::string_view(identity) != transport->identity()) return 0;
  return transport->copyKey(psk, capacity);
}

unsigned int clientKey(SSL* ssl, const char*, char* identity, unsigned int identityCapacity, unsigned char* psk,
                       unsigned int capacity) {
  const auto* transport = transportOf(ssl);
  const auto& name = transport->identity();
  // The terminating zero has to fit too: the 18-character prefix with a 36-character id would need
  // 55 bytes.
  if (name.size() + 1 > identityCapacity) return 0;
  std::memcpy(identity, name.c_str(), name.size() + 1);
  return transport->copyKey(psk, capacity);
}

}  // namespace

std::shared_ptr<const CompanionTransport> CompanionTransport::parameters(const CompanionPairing& pairing) {
  auto key = pairing.validCredential() ? pairing.key() : std::nullopt;
  if (!key) throw CompanionError(CompanionFailure::invalidInvitation);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<const CompanionTransport>(new CompanionTransport(std::move(*key), identityPrefix + pairing.id));
}

CompanionTransport::CompanionTransport(TovikPairing::SecretBytes key, std::string identity)
    : key_(std::move(key)), identity_(std::move(identity)), server_(makeContext(true)), client_(makeContext(false)) {}

std::unique_ptr<SSL_CTX, CompanionTransport::ContextFree> CompanionTransport::makeContext(bool server) const {
  std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
  if (!context || !SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) ||
      !SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION) || !SSL_CTX_set_cipher_list(context.get(), cipherList))
    throw CompanionError(CompanionFailure::invalidInvitation);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET | SSL_OP_NO_COMPRESSION);
  // With neither cached sessions nor tickets, each connection runs a full handshake and has to
  // prove the key again.
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  // A send that has to wait is retried from the same queued frame, which
  // may have moved in memory by then.
  SSL_CTX_set_mode(context.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // The const_cast only satisfies OpenSSL's untyped slot; transportOf reads the pointer back as
  // const.
  SSL_CTX_set_app_data(context.get(), const_cast<CompanionTransport*>(this));
  if (server)
    SSL_CTX_set_psk_server_callback(context.get(), serverKey);
  else
    SSL_CTX_set_psk_client_callback(context.get(), clientKey);
  return context;
}

unsigned int CompanionTransport::copyKey(unsigned char* out, unsigned int capacity) const {
  const auto key = key_.view();
  if (key.size() > capacity) return 0;
  std::memcpy(out, key.data(), key.size());
  return static_cast<unsigned int>(key.size());
}
