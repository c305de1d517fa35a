/*
 * Translates the four pairing messages to and from JSON, where an outer key names the message and
 * an inner object holds its byte fields as Base64. Encoding picks the shape from the type held in
 * the variant; decoding parses the body, settles on the single known name and then reads that
 * message's fields. Text that does not parse or fit this shape is reported as CodePacketError.
 */
#include "TovikPairing/CodePacket.h"

#include <array>
#include <string_view>

#include "StrictJSON.h"
#include "TovikPairing/Base64.h"

namespace TovikPairing {
namespace {

using nlohmann::json;

// The decoder recognises just these names, so they must agree with the keys written by packetJSON
// and the branches in packetOf.
constexpr std::array<std::string_view, 4> caseNames = {"hello", "challenge", "proof", "finished"};
constexpr const char* keyCountError = "Invalid number of keys found, expected one.";

json packetJSON(const CodePacket& packet) {
  const auto b64 = [](const CodeBytes& bytes) { return base64Encode(bytes); };
  return std::visit(
      [&](const auto& p) -> json {
        using P = std::decay_t<decltype(p)>;
        // A hello with the bytes 01 02 03 becomes {"hello":{"_0":"AQID"}}.
        if constexpr (std::is_same_v<P, CodeHello>) return {{"hello", {{"_0", b64(p.publicKey)}}}};
        if constexpr (std::is_same_v<P, CodeChallenge>)
          return {{"challenge", {{"salt", b64(p.salt)}, {"key", b64(p.key)}}}};
        if constexpr (std::is_same_v<P, CodeProof>) return {{"proof", {{"_0", b64(p.proof)}}}};
        if constexpr (std::is_same_v<P, CodeFinished>)
          return {{"finished", {{"proof", b64(p.proof)}, {"payload", b64(p.payload)}}}};
      },
      packet);
}

// A missing key, a value that is not a string and bad Base64 each get their own message. Lengths
// are not judged here; the exchange classes check them.
CodeBytes dataValue(const json& members, const char* key) {
  const auto it = members.find(key);
  if (it == members.end()) throw CodePacketError(std::string("The key \"") + key + "\" is missing.");
  if (!it->is_string()) throw CodePacketError(std::string("The value of \"") + key + "\" is not a string.");
  auto bytes = base64Decode(it->get_ref<const std::string&>());
  if (!bytes) throw CodePacketError(std::string("The value of \"") + key + "\" is not valid base64.");
  return std::move(*bytes);
}

CodePacket packetOf(std::string_view name, const json& members) {
  if (!members.is_object()) throw CodePacketError(std::string("The value of \"") + std::string(name) + "\" is not an object.");
  if (name == "hello") return CodeHello{dataValue(members, "_0")};
  if (name == "challenge") return CodeChallenge{dataValue(members, "salt"), dataValue(members, "key")};
  if (name == "proof") return CodeProof{dataValue(members, "_0")};
  // Reached for "finished" because the caller passes a name from caseNames; a name added there
  // needs its own branch above this line.
  return CodeFinished{dataValue(members, "proof"), dataValue(members, "payload")};
}

}  // namespace

std::string encodeCodePacket(const CodePacket& packet) { return packetJSON(packet).dump(); }

CodePacket decodeCodePacket(std::span<const std::uint8_t> body) {
  json document;
  try {
    document = StrictJSON::parse(body);
  } catch (const json::exception& e) {
    // Parser exceptions are rewrapped so that callers meet the same error type for bad syntax and
    // for a bad shape.
    throw CodePacketError(std::string("The packet is not JSON: ") + e.what());
  }
  if (!document.is_object()) throw CodePacketError("The packet is not a JSON object.");
  std::string_view found;
  int known = 0;
  // Goes through the whole list instead of stopping at the first match, so a packet with both
  // "hello" and "proof" counts 2 and is refused. Unknown keys beside one known name are not
  // counted and do not matter.
  for (std::string_view name : caseNames) {
    if (document.contains(name)) {
      found = name;
      ++known;
    }
  }
  if (known != 1) throw CodePacketError(keyCountError);
  return packetOf(found, document[std::string(found)]);
}

}  // namespace TovikPairing
