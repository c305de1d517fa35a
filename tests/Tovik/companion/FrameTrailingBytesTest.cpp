// Every reader of a JSON frame or record takes exactly one JSON value: a body
// with anything after its value (a NUL byte and more, a second value, a stray
// word) is malformed, however valid the value in front of it. The readers of
// whole connections close on it (their own tests show that); here each
// reader's decoding step meets the same table of trailing bytes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "CodexBridgeError.h"
#include "CodexJSON.h"
#include "CodexSocketIO.h"
#include "CompanionCredentialStorage.h"
#include "CompanionFailure.h"
#include "CompanionMessage.h"
#include "CompanionPairing.h"
#include "TovikPairing/Base64.h"
#include "TovikPairing/CodePacket.h"

namespace {

using TovikPairing::CodeBytes;

struct Reader {
  const char* name;
  std::string valid;  // a body the reader takes
  std::function<bool(const std::string& body)> accepts;
};

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One bridge frame over a socket pair, read as the bridge server and the
// helper read replies.
bool bridgeFrameAccepted(const std::string& body) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair failed");
  const auto n = static_cast<std::uint32_t>(body.size());
  const std::string frame = std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
  const bool written = ::send(fds[0], frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
  ::close(fds[0]);
  bool accepted = false;
  try {
    CodexSocketIO::receive(fds[1], 1);
    accepted = written;
  } catch (const CodexJSONError&) {
  } catch (const CodexBridgeError&) {
  }
  ::close(fds[1]);
  return accepted;
}

template <class Exception, class Read>
std::function<bool(const std::string&)> acceptsUnless(Read read) {
  return [read](const std::string& body) {
    try {
      read(body);
      return true;
    } catch (const Exception&) {
      return false;
    }
  };
}

std::vector<Reader> readers() {
  const auto pairing = CompanionPairing::make("Mac", CodexDate{});
  const CompanionCredential credential{pairing, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"};
  return {
      {"bridge frame", R"({"ok":true,"payload":{}})", bridgeFrameAccepted},
      {"hook event, MCP line, app-server line", R"({"hook_event_name":"Stop","session_id":"s"})",
       acceptsUnless<CodexJSONError>([](const std::string& body) { CodexJSON::decode(body); })},
      {"pairing packet (code channel, short code host, code discovery)",
       TovikPairing::encodeCodePacket(TovikPairing::CodeHello{CodeBytes(256, 2)}),
       acceptsUnless<TovikPairing::CodePacketError>(
           [](const std::string& body) { TovikPairing::decodeCodePacket(bytesOf(body)); })},
      {"phone link frame", companionMessageJSON(CompanionHello{"P"}).dump(),
       acceptsUnless<nlohmann::json::exception>([](const std::string& body) { decodeCompanionMessage(bytesOf(body)); })},
      {"pairing invitation", pairing.toJSON().dump(),
       [](const std::string& body) {
         return CompanionPairing::fromInvitation("tovik-pair:1:" + TovikPairing::base64Encode(body)).has_value();
       }},
      {"stored phone credential", credential.toJSON().dump(),
       acceptsUnless<CompanionError>([](const std::string& body) { decodeStoredCredential(body); })},
  };
}

}  // namespace

TEST(FrameTrailingBytes, EveryJSONReaderRefusesABodyWithAnythingAfterItsValue) {
  const std::vector<std::pair<const char*, std::string>> trailing = {
      {"a NUL byte and more", std::string("\0junk", 5)},
      {"a NUL byte alone", std::string(1, '\0')},
      {"a NUL byte and a second value", std::string("\0{}", 3)},
      {"white space, then a NUL byte", std::string(" \n\0x", 4)},
      {"a second value", "{}"},
      {"a stray word", " x"},
  };
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    EXPECT_TRUE(reader.accepts(reader.valid));
    EXPECT_TRUE(reader.accepts(reader.valid + " \r\n\t"));  // white space is no fault
    for (const auto& [what, bytes] : trailing) EXPECT_FALSE(reader.accepts(reader.valid + bytes)) << what;
    // A NUL before the value hides nothing either.
    EXPECT_FALSE(reader.accepts(std::string(1, '\0') + reader.valid));
  }
}
