#pragma once
// Length-prefixed frames of code pairing on a byte stream: a 4-byte
// big-endian length of 1 to 8,192, then the body.

#include <cstddef>
#include <vector>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/LengthFrames.h"

namespace TovikPairing {

inline constexpr std::size_t codeFrameBodyLimit = 8192;
inline constexpr std::size_t codeFrameBufferLimit = 2 * (codeFrameBodyLimit + 4);

class CodeFrames {
 public:
  // Throws invalidMessage for an empty body or one over the limit.
  static CodeBytes encode(std::span<const std::uint8_t> body);

  // The bodies these bytes complete, in stream order. Throws invalidMessage
  // for a length outside the limits or bytes that would overfill the buffer
  // (then nothing of this call is taken in).
  std::vector<CodeBytes> append(std::span<const std::uint8_t> bytes);

  // Bytes of an unfinished frame.
  std::size_t buffered() const { return reader_.buffered(); }

 private:
  LengthFrames reader_{codeFrameBodyLimit};
};

}  // namespace TovikPairing
