#pragma once
// Length-prefixed frames on a byte stream: a 4-byte big-endian length of 1
// to a limit, then the body. The receive side holds at most two largest
// frames and reads through an offset, so bytes arriving one at a time cost
// no more than bytes arriving at once. The pairing and the phone link both
// frame this way, each with its own limit and its own error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "TovikPairing/CodeBytes.h"

namespace TovikPairing {

class LengthFrames {
 public:
  explicit LengthFrames(std::size_t bodyLimit) : bodyLimit_(bodyLimit) {}

  // None for an empty body or one over the limit.
  static std::optional<CodeBytes> encode(std::span<const std::uint8_t> body, std::size_t bodyLimit);

  // The bodies these bytes complete, in stream order. None for a length
  // outside the limits or bytes that would overfill the buffer (then nothing
  // of this call is taken in); the reader is not meant to be used after that.
  std::optional<std::vector<CodeBytes>> append(std::span<const std::uint8_t> bytes);

  // Bytes of an unfinished frame.
  std::size_t buffered() const { return buffer_.size() - offset_; }
  // Two largest frames with their headers.
  std::size_t bufferLimit() const { return 2 * (bodyLimit_ + 4); }

 private:
  std::size_t bodyLimit_;
  CodeBytes buffer_;
  std::size_t offset_ = 0;
};

}  // namespace TovikPairing
