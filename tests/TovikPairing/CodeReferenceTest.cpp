// The exchange against peers that share none of its code: golden vectors and
// a live run of a plain Python model of the protocol, and python3-srp as
// client and as server.

#include <gtest/gtest.h>

#include <fstream>

#include "PairingTestSupport.h"
#include "TovikPairing/CodeClient.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/CodeSeal.h"
#include "TovikPairing/Srp6a.h"

using namespace TovikPairing;
using namespace PairingTest;
using namespace std::chrono_literals;

namespace {

// One fixed instant goes to make, begin and confirm, so no time passes for the invitation during
// an exchange.
const ContinuousTime now{100s};

// get throws on a JSON null, so a field that may be null, such as M2 after a refusal, has to be
// checked before it comes here.
CodeBytes hexOf(const nlohmann::json& value) { return fromHex(value.get<std::string>()); }

// Fixed inputs whose salt, A, B and S have no leading zero byte, which
// python3-srp would drop.
struct Inputs {
  std::string code = "031337";
  CodeBytes uuid = fromHex("7c0d5f0e3a2b4c1d9e8f00112233aabb");
  // The same value as uuid, in hyphenated text, so the two must change together: the invitation is
  // built from the bytes, while the client and the Python peers get this text. The session key
  // depends on the id.
  std::string id = "7c0d5f0e-3a2b-4c1d-9e8f-00112233aabb";
  CodeBytes salt = fromHex("9a7b3c2d1e0f11223344556677889900aabbccddeeff00112233445566778899");
  CodeBytes a = fromHex("1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988");
  CodeBytes b = fromHex("c3b2a1908f7e6d5cc3b2a1908f7e6d5cc3b2a1908f7e6d5cc3b2a1908f7e6d5c");
  CodeBytes nonce = fromHex("0102030405060708090a0b0c");
};

// The queue order is the order of the draws: 16 bytes of uuid, 32 of salt, then the 12-byte nonce
// from the plain source, and b from the secret one. A draw of another size fails. The fills share
// ownership of the queues, so draws made after this function returns still find them.
std::shared_ptr<CodeInvitation> invitationFor(const std::string& code, const CodeBytes& uuid, const CodeBytes& salt,
                                              const CodeBytes& b, const CodeBytes& nonce) {
  ScriptedRandom random;
  *random.plain = {uuid, salt, nonce};
  *random.secret = {b};
  return CodeInvitation::make(code, now, random.source());
}

// Only a is scripted. The plain queue stays empty, so a client that asked for non-secret bytes
// would get a failed fill.
CodeClient clientFor(const std::string& code, const std::string& id, const CodeBytes& a) {
  ScriptedRandom random;
  *random.secret = {a};
  return CodeClient(code, id, random.source());
}

void requirePython(const char* modules) {
  if (!pythonHas(modules)) GTEST_SKIP() << "/usr/bin/python3 lacks " << modules << " (scripts/install-deps)";
}

}  // namespace

TEST(CodeReferenceTest, MatchesGoldenVectorsWithLeadingZeros) {
  std::ifstream file(testFile("code-pairing-vectors.json"));
  const auto vectors = nlohmann::json::parse(file);
  const auto& in = vectors["input"];
  const auto& out = vectors["expected"];
  const CodeBytes payload = hexOf(in["payload"]);
  // A, B and S keep a leading zero byte only when padded to full width; a minimal big-number
  // encoding would drop it and change the hashes made over them. These asserts stop the test if
  // replaced vectors lose that property.
  ASSERT_EQ(hexOf(in["salt"])[0], 0);
  ASSERT_EQ(hexOf(out["A"])[0], 0);
  ASSERT_EQ(hexOf(out["B"])[0], 0);
  ASSERT_EQ(hexOf(out["S"])[0], 0);

  auto invitation = invitationFor(in["code"], hexOf(in["uuid"]), hexOf(in["salt"]), hexOf(in["b"]), hexOf(in["nonce"]));
  ASSERT_EQ(invitation->id(), in["id"]);
  CodeClient client = clientFor(in["code"], in["id"], hexOf(in["a"]));
  EXPECT_EQ(toHex(client.publicKey()), out["A"]);
  // The calls depend on each other: begin needs A, respond needs the salt and B, confirm needs M1,
  // and finish needs M2 with the sealed payload. Comparing each value on the way shows the first
  // step that differs.
  auto server = invitation->begin(client.publicKey(), now);
  EXPECT_EQ(toHex(server->publicKey()), out["B"]);
  const CodeBytes M1 = client.respond(server->salt(), server->publicKey());
  EXPECT_EQ(toHex(M1), out["M1"]);
  const auto confirmation = server->confirm(M1, payload, now);
  EXPECT_EQ(toHex(confirmation.proof), out["M2"]);
  EXPECT_EQ(toHex(confirmation.sealed), out["sealed"]);
  EXPECT_EQ(client.finish(confirmation.proof, confirmation.sealed), payload);

  const Srp6a& srp = Srp6a::codePairing();
  // The exchange above exposes neither S nor the session key, so both are computed again here,
  // from the A, B, v and b of the vectors rather than from the two live objects.
  const SecretBytes S = srp.serverSecret(hexOf(out["A"]), hexOf(out["B"]), hexOf(out["v"]), SecretBytes(hexOf(in["b"])));
  EXPECT_EQ(toHex(S.view()), out["S"]);
  EXPECT_EQ(toHex(codeSessionKey(S, invitation->id()).view()), out["key"]);
}

TEST(CodeReferenceTest, ThePythonModelOpensOurSealedBox) {
  requirePython("cryptography");
  const Inputs in;
  CodeBytes payload(2048);
  // 251 is prime, so the pattern does not line up with power-of-two blocks: byte 256 is 5, not 0,
  // and swapped or repeated blocks would show.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 251);
  auto invitation = invitationFor(in.code, in.uuid, in.salt, in.b, in.nonce);
  CodeClient client = clientFor(in.code, in.id, in.a);
  auto server = invitation->begin(client.publicKey(), now);
  const CodeBytes M1 = client.respond(server->salt(), server->publicKey());
  const auto confirmation = server->confirm(M1, payload, now);

  // The request carries the private a and b but none of our public values or proofs, so the model
  // has to work out A, B, M1 and M2 itself and cannot merely echo them.
  const auto answer = runPython(testFile("code_pairing_reference.py"),
                                {{"op", "open"}, {"code", in.code}, {"id", in.id}, {"salt", toHex(in.salt)},
                                 {"a", toHex(in.a)}, {"b", toHex(in.b)}, {"sealed", toHex(confirmation.sealed)}});
  // runPython gives no value when the script fails and a discarded one when its output is not
  // JSON; is_object turns down the second.
  ASSERT_TRUE(answer && answer->is_object());
  EXPECT_EQ((*answer)["A"], toHex(client.publicKey()));
  EXPECT_EQ((*answer)["B"], toHex(server->publicKey()));
  EXPECT_EQ((*answer)["M1"], toHex(M1));
  EXPECT_EQ((*answer)["M2"], toHex(confirmation.proof));
  EXPECT_EQ((*answer)["payload"], toHex(payload));
}

TEST(CodeReferenceTest, PythonSrpAsClientPassesOurInvitation) {
  requirePython("srp._pysrp");
  const Inputs in;
  auto invitation = invitationFor(in.code, in.uuid, in.salt, in.b, in.nonce);
  const nlohmann::json request = {{"op", "client"}, {"id", in.id}, {"code", in.code}, {"a", toHex(in.a)}};
  const auto started = runPython(testFile("pysrp_peer.py"), request);
  ASSERT_TRUE(started && started->is_object());
  const CodeBytes A = hexOf((*started)["A"]);
  // 256 bytes is the full width of the group. A shorter A would mean that python3-srp dropped a
  // leading zero byte.
  ASSERT_EQ(A.size(), 256u);
  auto server = invitation->begin(A, now);

  // Each run is a new process that remembers nothing, so the second request repeats id, code and
  // a, and adds the salt and B. The fixed a leads it back to the same A.
  auto respondRequest = request;
  respondRequest["salt"] = toHex(server->salt());
  respondRequest["B"] = toHex(server->publicKey());
  const auto responded = runPython(testFile("pysrp_peer.py"), respondRequest);
  ASSERT_TRUE(responded && responded->is_object());
  const auto confirmation = server->confirm(hexOf((*responded)["M1"]), bytesOf("payload"), now);
  EXPECT_EQ(toHex(confirmation.proof), (*responded)["M2"]);
}

TEST(CodeReferenceTest, OurClientPassesPythonSrpAsServer) {
  requirePython("srp._pysrp");
  const Inputs in;
  CodeClient client = clientFor(in.code, in.id, in.a);
  const nlohmann::json request = {{"op", "verifier"}, {"id", in.id},     {"code", in.code},
                                  {"salt", toHex(in.salt)}, {"b", toHex(in.b)}, {"A", toHex(client.publicKey())}};
  const auto challenged = runPython(testFile("pysrp_peer.py"), request);
  ASSERT_TRUE(challenged && challenged->is_object());
  const CodeBytes B = hexOf((*challenged)["B"]);
  ASSERT_EQ(B.size(), 256u);
  const CodeBytes M1 = client.respond(in.salt, B);

  // The fixed b lets this second process rebuild the B that the client has already answered.
  auto verifyRequest = request;
  verifyRequest["M1"] = toHex(M1);
  const auto verified = runPython(testFile("pysrp_peer.py"), verifyRequest);
  ASSERT_TRUE(verified && verified->is_object());
  ASSERT_TRUE((*verified)["M2"].is_string()) << "python3-srp refused our proof";
  // Sealed under the secret python3-srp derived: opening it shows both ends
  // hold the same S.
  const SecretBytes S(hexOf((*verified)["S"]));
  // The nonce need not be scripted, since finish is given nothing but M2 and the sealed bytes.
  const CodeBytes sealed = sealCodePayload(codeSessionKey(S, in.id), in.id, bytesOf("hello phone"), CodeRandom::system());
  EXPECT_EQ(client.finish(hexOf((*verified)["M2"]), sealed), bytesOf("hello phone"));
}

TEST(CodeReferenceTest, PythonSrpRefusesAProofForAnotherCode) {
  requirePython("srp._pysrp");
  const Inputs in;
  CodeClient client = clientFor("999999", in.id, in.a);
  nlohmann::json request = {{"op", "verifier"}, {"id", in.id},     {"code", in.code},
                            {"salt", toHex(in.salt)}, {"b", toHex(in.b)}, {"A", toHex(client.publicKey())}};
  const auto challenged = runPython(testFile("pysrp_peer.py"), request);
  ASSERT_TRUE(challenged && challenged->is_object());
  request["M1"] = toHex(client.respond(in.salt, hexOf((*challenged)["B"])));
  const auto verified = runPython(testFile("pysrp_peer.py"), request);
  ASSERT_TRUE(verified && verified->is_object());
  // The client used 999999 and the verifier 031337, so their secrets differ and M1 cannot match. A
  // null M2 in a proper answer is a refusal; a script that failed would have stopped at the assert
  // before.
  EXPECT_TRUE((*verified)["M2"].is_null());
}
