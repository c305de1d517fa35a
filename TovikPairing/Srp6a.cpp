/*
 * Does the SRP-6a arithmetic for both ends of a password-authenticated key exchange, on OpenSSL
 * big numbers. Client and server each combine their own private exponent with the other's public
 * key and reach the same S, which sessionKey hashes into K and the two proofs then confirm. The
 * group is fixed in the constructor and only read afterwards. Library failures throw
 * std::runtime_error, while an unusable peer key throws CodeCryptoFailure.
 */
#include "TovikPairing/Srp6a.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "TovikPairing/CodePairingError.h"

namespace TovikPairing {
namespace {

// Clears the digits before freeing, since many of these numbers are secret.
struct BnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using BigNumber = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnContext = std::unique_ptr<BN_CTX, CtxFree>;

void require(bool ok) {
  if (!ok) throw std::runtime_error("big-number arithmetic failed");
}

BigNumber number() {
  BigNumber n(BN_new());
  require(n != nullptr);
  return n;
}

// Marks the number for the constant-time paths of the library.
BigNumber secretNumber() {
  BigNumber n = number();
  BN_set_flags(n.get(), BN_FLG_CONSTTIME);
  return n;
}

// Filling the number passed in keeps its flags, so handing over a secretNumber() yields a value
// still marked constant-time.
BigNumber fromBytes(std::span<const std::uint8_t> bytes, BigNumber n = number()) {
  require(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), n.get()) != nullptr);
  return n;
}

BnContext context() {
  BnContext c(BN_CTX_secure_new());
  require(c != nullptr);
  return c;
}

const char* rfc5054Prime2048 =
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13DD52312AB4B03310D"
    "CD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
    "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D5"
    "7D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
    "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73";

}  // namespace

// width is the byte length of N, 256 for the 2048-bit prime, and the size to which group values
// are padded before hashing. k is computed once, as the hash of N and padded g.
struct Srp6a::Group {
  BigNumber N;
  BigNumber g;
  std::size_t width = 0;
  const EVP_MD* md = nullptr;
  CodeBytes k;
};

namespace {
// Pads with leading zeros: 2 at width 256 becomes 255 zero bytes and then 02. A number too large
// for the width throws.
CodeBytes paddedBytes(const BIGNUM* n, std::size_t width) {
  CodeBytes out(width);
  require(BN_bn2binpad(n, out.data(), static_cast<int>(width)) == static_cast<int>(width));
  return out;
}
SecretBytes paddedSecret(const BIGNUM* n, std::size_t width) {
  SecretBytes out(width);
  require(BN_bn2binpad(n, out.data().data(), static_cast<int>(width)) == static_cast<int>(width));
  return out;
}
std::span<const std::uint8_t> textBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

Srp6a::Srp6a(std::string_view primeHex, unsigned generator, SrpHash hash) : group_(std::make_unique<Group>()) {
  BIGNUM* n = nullptr;
  const std::string hex(primeHex);
  // The return value is the number of digits read, so a stray character that stops parsing early
  // is caught here.
  require(BN_hex2bn(&n, hex.c_str()) == static_cast<int>(hex.size()));
  group_->N.reset(n);
  group_->g = number();
  require(BN_set_word(group_->g.get(), generator) == 1);
  group_->width = static_cast<std::size_t>(BN_num_bytes(group_->N.get()));
  group_->md = hash == SrpHash::sha1 ? EVP_sha1() : EVP_sha256();
  // Has to come last, as hashing needs md and padding needs width. The parameter named hash hides
  // the method, hence this->.
  group_->k = this->hash({paddedBytes(group_->N.get(), group_->width), paddedBytes(group_->g.get(), group_->width)});
}

Srp6a::~Srp6a() = default;

const Srp6a& Srp6a::codePairing() {
  static const Srp6a group(rfc5054Prime2048, 2, SrpHash::sha256);
  return group;
}

std::size_t Srp6a::width() const { return group_->width; }

// Leading zeros in the input do not matter, but a value needing more than width bytes throws.
// Nothing is reduced modulo N.
CodeBytes Srp6a::pad(std::span<const std::uint8_t> bytes) const {
  return paddedBytes(fromBytes(bytes).get(), group_->width);
}

// Parts are simply run together, without lengths or separators: "ab", "c" hashes like "a", "bc".
// Fixed-width padding keeps the boundaries of A and B unambiguous.
CodeBytes Srp6a::hash(std::initializer_list<std::span<const std::uint8_t>> parts) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  require(ctx && EVP_DigestInit_ex(ctx.get(), group_->md, nullptr) == 1);
  for (const auto& part : parts) require(EVP_DigestUpdate(ctx.get(), part.data(), part.size()) == 1);
  CodeBytes out(static_cast<std::size_t>(EVP_MD_get_size(group_->md)));
  require(EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr) == 1);
  return out;
}

CodeBytes Srp6a::multiplier() const { return group_->k; }

// Computes x = H(salt | H(identity ":" password)), so identity and salt must match those used for
// the verifier.
SecretBytes Srp6a::privateKey(std::span<const std::uint8_t> salt, std::string_view identity,
                              std::string_view password) const {
  SecretBytes inner(hash({textBytes(identity), textBytes(":"), textBytes(password)}));
  CodeBytes outer = hash({salt, inner.view()});
  SecretBytes x(outer);
  // CodeBytes does not wipe itself, unlike SecretBytes.
  OPENSSL_cleanse(outer.data(), outer.size());
  return x;
}

// The verifier is g^x mod N, which lets the server check the password without holding x.
CodeBytes Srp6a::verifier(const SecretBytes& x) const {
  auto ctx = context();
  BigNumber exponent = fromBytes(x.view(), secretNumber());
  BigNumber v = number();
  require(BN_mod_exp_mont_consttime(v.get(), group_->g.get(), exponent.get(), group_->N.get(), ctx.get(), nullptr));
  return paddedBytes(v.get(), group_->width);
}

CodeBytes Srp6a::clientPublicKey(const SecretBytes& a) const {
  auto ctx = context();
  BigNumber exponent = fromBytes(a.view(), secretNumber());
  BigNumber A = number();
  require(BN_mod_exp_mont_consttime(A.get(), group_->g.get(), exponent.get(), group_->N.get(), ctx.get(), nullptr));
  // An empty result stands for a zero key, so callers must test for it before using the key.
  if (BN_is_zero(A.get())) return {};
  return paddedBytes(A.get(), group_->width);
}

// B = k*v + g^b mod N. With N = 23, g = 5, k = 3, v = 4 and b = 6, g^b is 8 and k*v is 12, so B is
// 20. A zero sum returns empty.
CodeBytes Srp6a::serverPublicKey(const SecretBytes& b, std::span<const std::uint8_t> verifier) const {
  auto ctx = context();
  BigNumber exponent = fromBytes(b.view(), secretNumber());
  BigNumber gb = number(), kv = number(), B = number();
  require(BN_mod_exp_mont_consttime(gb.get(), group_->g.get(), exponent.get(), group_->N.get(), ctx.get(), nullptr));
  require(BN_mod_mul(kv.get(), fromBytes(group_->k).get(), fromBytes(verifier).get(), group_->N.get(), ctx.get()));
  require(BN_mod_add(B.get(), kv.get(), gb.get(), group_->N.get(), ctx.get()));
  if (BN_is_zero(B.get())) return {};
  return paddedBytes(B.get(), group_->width);
}

CodeBytes Srp6a::scrambler(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B) const {
  return hash({pad(A), pad(B)});
}

// S = (A * v^u)^b mod N. Continuing the small example with A = 17 and u = 2: v^u is 16, the base
// is 272 mod 23 = 19, and 19^6 mod 23 gives S = 2.
SecretBytes Srp6a::serverSecret(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B,
                                std::span<const std::uint8_t> verifier, const SecretBytes& b) const {
  auto ctx = context();
  BigNumber a = fromBytes(A), reduced = number();
  require(BN_nnmod(reduced.get(), a.get(), group_->N.get(), ctx.get()));
  // Such an A, be it 0 or N itself, would force S to 0 whatever the password.
  if (BN_is_zero(reduced.get())) throw CodeCryptoFailure(CodeCryptoError::clientKeyInvalid);
  BigNumber u = fromBytes(scrambler(A, B));
  BigNumber vu = number(), base = number(), S = number();
  require(BN_mod_exp(vu.get(), fromBytes(verifier).get(), u.get(), group_->N.get(), ctx.get()));
  require(BN_mod_mul(base.get(), reduced.get(), vu.get(), group_->N.get(), ctx.get()));
  BigNumber exponent = fromBytes(b.view(), secretNumber());
  require(BN_mod_exp_mont_consttime(S.get(), base.get(), exponent.get(), group_->N.get(), ctx.get(), nullptr));
  return paddedSecret(S.get(), group_->width);
}

// S = (B - k*g^x)^(a + u*x) mod N. In the same example, with x = 4 and a = 7, the base is 20 - 12
// = 8, the exponent is 15, and 8^15 mod 23 is again 2.
SecretBytes Srp6a::clientSecret(std::span<const std::uint8_t> A, std::span<const std::uint8_t> B, const SecretBytes& x,
                                const SecretBytes& a) const {
  auto ctx = context();
  BigNumber serverKey = number();
  require(BN_nnmod(serverKey.get(), fromBytes(B).get(), group_->N.get(), ctx.get()));
  if (BN_is_zero(serverKey.get())) throw CodeCryptoFailure(CodeCryptoError::serverKeyInvalid);
  BigNumber u = fromBytes(scrambler(A, B));
  // With u = 0 the password term u*x would drop out of the exponent.
  if (BN_is_zero(u.get())) throw CodeCryptoFailure(CodeCryptoError::serverKeyInvalid);

  BigNumber xn = fromBytes(x.view(), secretNumber());
  BigNumber gx = secretNumber(), kgx = secretNumber(), base = secretNumber();
  require(BN_mod_exp_mont_consttime(gx.get(), group_->g.get(), xn.get(), group_->N.get(), ctx.get(), nullptr));
  require(BN_mod_mul(kgx.get(), fromBytes(group_->k).get(), gx.get(), group_->N.get(), ctx.get()));
  // The modular subtraction never goes negative, even when k*g^x exceeds B.
  require(BN_mod_sub(base.get(), serverKey.get(), kgx.get(), group_->N.get(), ctx.get()));

  BigNumber ux = secretNumber(), exponent = secretNumber(), S = secretNumber();
  // The exponent is deliberately left unreduced: exponents do not wrap at N, so reducing it there
  // would change S.
  require(BN_mul(ux.get(), u.get(), xn.get(), ctx.get()));
  require(BN_add(exponent.get(), fromBytes(a.view(), secretNumber()).get(), ux.get()));
  require(BN_mod_exp_mont_consttime(S.get(), base.get(), exponent.get(), group_->N.get(), ctx.get(), nullptr));
  return paddedSecret(S.get(), group_->width);
}

// Hashes S at full width, leading zeros included, so both ends feed in identical bytes.
SecretBytes Srp6a::sessionKey(const SecretBytes& S) const {
  CodeBytes k = hash({S.view()});
  SecretBytes K(k);
  OPENSSL_cleanse(k.data(), k.size());
  return K;
}

// M1 = H(H(N) xor H(g) | H(identity) | salt | A | B | K). Here g is hashed padded to full width;
// hashing the bare byte would give a different proof.
CodeBytes Srp6a::clientProof(std::string_view identity, std::span<const std::uint8_t> salt,
                             std::span<const std::uint8_t> A, std::span<const std::uint8_t> B,
                             const SecretBytes& K) const {
  CodeBytes hN = hash({paddedBytes(group_->N.get(), group_->width)});
  const CodeBytes hg = hash({paddedBytes(group_->g.get(), group_->width)});
  for (std::size_t i = 0; i < hN.size(); ++i) hN[i] ^= hg[i];
  return hash({hN, hash({textBytes(identity)}), salt, pad(A), pad(B), K.view()});
}

// Including M1 ties the server's answer to the client proof it accepted.
CodeBytes Srp6a::serverProof(std::span<const std::uint8_t> A, std::span<const std::uint8_t> M1,
                             const SecretBytes& K) const {
  return hash({pad(A), M1, K.view()});
}

bool Srp6a::proofsMatch(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> given) {
  if (expected.size() != given.size()) return false;
  // Compares in constant time, so timing does not reveal how many leading bytes agree.
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace TovikPairing
