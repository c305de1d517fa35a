// Feeds arbitrary bytes to the pairing frame reader, in chunks the input
// itself chooses, and every body to the packet decoder. Every input must end
// in packets or a typed error, never a crash; a decoded packet must encode
// and decode to itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "TovikPairing/CodeFrames.h"
#include "TovikPairing/CodePacket.h"
#include "TovikPairing/CodePairingError.h"

using namespace TovikPairing;

namespace {

void decode(std::span<const std::uint8_t> body) {
  try {
    const CodePacket packet = decodeCodePacket(body);
    // One JSON value and nothing after it: no NUL byte can have been passed over.
    if (std::find(body.begin(), body.end(), 0) != body.end()) __builtin_trap();
    const std::string again = encodeCodePacket(packet);
    if (!(decodeCodePacket({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()}) == packet))
      __builtin_trap();
  } catch (const CodePacketError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decode({data, size});
  if (size == 0) return 0;
  // The first byte sets the chunk size, the rest is the stream.
  const std::size_t chunk = std::size_t{data[0]} * 64 + 1;
  CodeFrames frames;
  try {
    for (std::size_t at = 1; at < size; at += chunk) {
      const std::size_t n = std::min(chunk, size - at);
      for (const CodeBytes& body : frames.append({data + at, n})) decode(body);
    }
  } catch (const CodePairingFailure& f) {
    if (f.error() != CodePairingError::invalidMessage) __builtin_trap();
  }
  return 0;
}
