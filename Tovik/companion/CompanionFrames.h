#pragma once
// The phone link's framing: a 4-byte big-endian length of 1 to 65,536, then
// the JSON of one message. A connection buffers at most two largest frames;
// a length over the limit fails as soon as its header is in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "TovikPairing/LengthFrames.h"

inline constexpr std::size_t companionFramePayloadLimit = 65536;

class CompanionFrames {
 public:
  // Throws CompanionError(invalidFrame) for an empty payload or one over the limit.
  static std::vector<std::uint8_t> encode(std::span<const std::uint8_t> payload);

  // The payloads these bytes complete, in arrival order. Throws
  // CompanionError(invalidFrame) for a bad length or an overfull buffer.
  std::vector<std::vector<std::uint8_t>> append(std::span<const std::uint8_t> bytes);

  std::size_t buffered() const { return reader_.buffered(); }

 private:
  TovikPairing::LengthFrames reader_{companionFramePayloadLimit};
};
