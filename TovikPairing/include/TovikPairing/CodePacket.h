#pragma once
// The four packets of code pairing and their JSON: one object with exactly
// one member named after the packet, its values as padded base64 strings.

#include <stdexcept>
#include <string>
#include <variant>

#include "TovikPairing/CodeBytes.h"

namespace TovikPairing {

// The DNS-SD service type under which a computer offers a code.
inline constexpr const char* tovikCodeServiceType = "_tovikpair._tcp";

struct CodeHello {
  CodeBytes publicKey;  // PAD(A)
  bool operator==(const CodeHello&) const = default;
};
struct CodeChallenge {
  CodeBytes salt;
  CodeBytes key;  // PAD(B)
  bool operator==(const CodeChallenge&) const = default;
};
struct CodeProof {
  CodeBytes proof;  // M1
  bool operator==(const CodeProof&) const = default;
};
struct CodeFinished {
  CodeBytes proof;    // M2
  CodeBytes payload;  // the sealed combined form
  bool operator==(const CodeFinished&) const = default;
};

using CodePacket = std::variant<CodeHello, CodeChallenge, CodeProof, CodeFinished>;

// The body's text cannot be read as a packet.
class CodePacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JSON, UTF-8.
std::string encodeCodePacket(const CodePacket& packet);
// Throws CodePacketError.
CodePacket decodeCodePacket(std::span<const std::uint8_t> body);

}  // namespace TovikPairing
