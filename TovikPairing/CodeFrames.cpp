/*
 * Puts pairing messages into length frames and takes them out again, turning a framing failure
 * into an invalidMessage exception. Encoding handles one body within the size limit, while append
 * feeds received bytes to a reader kept between calls and returns the bodies it yields.
 */
#include "TovikPairing/CodeFrames.h"

#include "TovikPairing/CodePairingError.h"

namespace TovikPairing {
namespace {

[[noreturn]] void refuse() { throw CodePairingFailure(CodePairingError::invalidMessage); }

}  // namespace

CodeBytes CodeFrames::encode(std::span<const std::uint8_t> body) {
  auto frame = LengthFrames::encode(body, codeFrameBodyLimit);
  if (!frame) refuse();
  return std::move(*frame);
}

std::vector<CodeBytes> CodeFrames::append(std::span<const std::uint8_t> bytes) {
  auto bodies = reader_.append(bytes);
  if (!bodies) refuse();
  return std::move(*bodies);
}

}  // namespace TovikPairing
