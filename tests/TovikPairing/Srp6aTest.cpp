/*
 * Checks the SRP-6a arithmetic beneath the pairing exchange on its own. A published 1024-bit
 * vector set is followed step by step, from x and v through A, B and the scrambler to a premaster
 * secret that both sides must reach. The pairing group is then used to show that public keys equal
 * to zero modulo N are refused, each side with its own error, and the proof comparison is tried on
 * near misses.
 */
#include "TovikPairing/Srp6a.h"

#include <gtest/gtest.h>

#include "PairingTestSupport.h"
#include "TovikPairing/CodePairingError.h"

using namespace TovikPairing;
using namespace PairingTest;

namespace {

// RFC 5054 Appendix A, the 1024-bit group.
const char* rfc1024Prime =
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813D692C6E0E0D5D8E250B98BE4"
    "8E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AF"
    "D5138FE8376435B9FC61D2FC0EB06E3";

// The expected values are in upper case while toHex writes lower case. The cast to unsigned char
// is needed because toupper is undefined for negative values other than EOF.
std::string upper(std::span<const std::uint8_t> bytes) {
  std::string hex = toHex(bytes);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace

// RFC 5054 Appendix B: "alice", "password123", SHA-1, its salt, a and b.
TEST(Srp6aTest, ReproducesTheRfcTestVectors) {
  const Srp6a srp(rfc1024Prime, 2, SrpHash::sha1);
  const CodeBytes salt = fromHex("beb25379d1a8581eb5a727673a2441ee");
  const SecretBytes a(fromHex("60964da01dcab02578936bb0b2ce97657dd79d700082c327e434a61de1d3ad4f"));
  const SecretBytes b(fromHex("e48b07a35aed8f3f198b97f205a097eda398ddea2cbc95212717dfd0cb68b0b7"));

  // k hashes N followed by g padded to the 128 bytes of N. Hashing the single byte 02 instead
  // would give another k and so another B.
  EXPECT_EQ(upper(srp.multiplier()), "7556AA045AEF2CDD07ABAF0F665C3E818913186F");
  const SecretBytes x = srp.privateKey(salt, "alice", "password123");
  EXPECT_EQ(upper(x.view()), "94B7555AABE9127CC58CCF4993DB6CF84D16C124");
  const CodeBytes v = srp.verifier(x);
  EXPECT_EQ(upper(v),
            "7E273DE8696FFC4F4E337D05B4B375BEB0DDE1569E8FA00A9886D8129BADA1F1822223CA1A605B530E379BA4729FDC59F105B4787E51"
            "86F5C671085A1447B52A48CF1970B4FB6F8400BBF4CEBFBB168152E08AB5EA53D15C1AFF87B2B9DA6E04E058AD51CC72BFC9033B564E"
            "26480D78E955A5E29E7AB245DB2BE315E2099AFB");
  const CodeBytes A = srp.clientPublicKey(a);
  EXPECT_EQ(upper(A),
            "61D5E490F6F1B79547B0704C436F523DD0E560F0C64115BB72557EC44352E8903211C04692272D8B2D1A5358A2CF1B6E0BFCF99F9215"
            "30EC8E39356179EAE45E42BA92AEACED825171E1E8B9AF6D9C03E1327F44BE087EF06530E69F66615261EEF54073CA11CF5858F0EDFD"
            "FE15EFEAB349EF5D76988A3672FAC47B0769447B");
  // B is k*v + g^b mod N, so v has to exist first, whereas A is g^a alone.
  const CodeBytes B = srp.serverPublicKey(b, v);
  EXPECT_EQ(upper(B),
            "BD0C61512C692C0CB6D041FA01BB152D4916A1E77AF46AE105393011BAF38964DC46A0670DD125B95A981652236F99D9B681CBF87837"
            "EC996C6DA04453728610D0C6DDB58B318885D7D82C7F8DEB75CE7BD4FBAA37089E6F9C6059F388838E7A00030B331EB76840910440B1"
            "B27AAEAEEB4012B7D7665238A8E3FB004B117B58");
  EXPECT_EQ(upper(srp.scrambler(A, B)), "CE38B9593487DA98554ED47D70A7AE5F462EF019");
  const std::string premaster =
      "B0DC82BABCF30674AE450C0287745E7990A3381F63B387AAF271A10D233861E359B48220F7C4693C9AE12B0A6F67809F0876E2D013800D"
      "6C41BB59B6D5979B5C00A172B4A2A5903A0BDCAF8A709585EB2AFAFA8F3499B200210DCC1F10EB33943CD67FC88A2F39A4BE5BEC4EC0A3"
      "212DC346D7E474B29EDE8A469FFECA686E5A";
  // The server computes (A * v^u)^b and the client (B - k * g^x)^(a + u*x). They start from
  // different secrets, so reaching the same value checks both formulas.
  EXPECT_EQ(upper(srp.serverSecret(A, B, v, b).view()), premaster);
  EXPECT_EQ(upper(srp.clientSecret(A, B, x, a).view()), premaster);
}

TEST(Srp6aTest, RefusesKeysThatReduceToZero) {
  const Srp6a& srp = Srp6a::codePairing();
  const SecretBytes x = srp.privateKey(CodeBytes(32, 1), "TovikCode.v1.id", "123456");
  const CodeBytes v = srp.verifier(x);
  // Serves as both a and b below.
  const SecretBytes secret(CodeBytes(32, 7));
  // N begins with AC, so 2N no longer fits in 256 bytes: zero and N itself are the only full-width
  // values that reduce to zero. A check for zero bytes alone would let N through.
  const CodeBytes N = srp.pad(fromHex(
      "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13DD52312AB4B03310D"
      "CD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
      "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D5"
      "7D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
      "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73"));
  const CodeBytes B = srp.serverPublicKey(secret, v);
  for (const CodeBytes& zero : {CodeBytes(256, 0), N}) {
    try {
      // With such an A the server's S would be 0 for every code, and the proof would no longer
      // depend on the code.
      srp.serverSecret(zero, B, v, secret);
      ADD_FAILURE() << "accepted A = 0 mod N";
    } catch (const CodeCryptoFailure& f) {
      EXPECT_EQ(f.error(), CodeCryptoError::clientKeyInvalid);
    }
    try {
      // A is a valid key here, so the zero B is the one bad input.
      srp.clientSecret(srp.clientPublicKey(secret), zero, x, secret);
      ADD_FAILURE() << "accepted B = 0 mod N";
    } catch (const CodeCryptoFailure& f) {
      EXPECT_EQ(f.error(), CodeCryptoError::serverKeyInvalid);
    }
  }
}

TEST(Srp6aTest, ProofsMatchOnlyWhenEqualInLengthAndBytes) {
  const CodeBytes proof(32, 9);
  CodeBytes other = proof;
  // 9 becomes 8 in the last byte only, so a comparison that stops early would miss it.
  other[31] ^= 1;
  EXPECT_TRUE(Srp6a::proofsMatch(proof, proof));
  EXPECT_FALSE(Srp6a::proofsMatch(proof, other));
  // This is a prefix of the full proof, as is the empty one below; comparing only up to the
  // shorter length would accept both.
  EXPECT_FALSE(Srp6a::proofsMatch(proof, CodeBytes(31, 9)));
  EXPECT_FALSE(Srp6a::proofsMatch(proof, {}));
}
