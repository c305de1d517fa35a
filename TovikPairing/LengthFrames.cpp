/*
 * Turns bodies into frames with a 4-byte big-endian length, and cuts a received byte stream back
 * into bodies. Unfinished frames wait in buffer_, with offset_ marking what is already consumed.
 */
#include "TovikPairing/LengthFrames.h"

namespace TovikPairing {

std::optional<CodeBytes> LengthFrames::encode(std::span<const std::uint8_t> body, std::size_t bodyLimit) {
  if (body.empty() || body.size() > bodyLimit) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(body.size());
  CodeBytes frame{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::optional<std::vector<CodeBytes>> LengthFrames::append(std::span<const std::uint8_t> bytes) {
  // Checked before anything is stored, so an oversized call leaves the buffer unchanged.
  if (bytes.size() > bufferLimit() - buffered()) return std::nullopt;
  // Drop what earlier calls consumed once it is at least half the buffer, so
  // the copying stays linear in the bytes received.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

  std::vector<CodeBytes> bodies;
  while (buffered() >= 4) {
    const std::uint8_t* p = buffer_.data() + offset_;
    // The bytes 00 00 01 02 give 258.
    const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    // Bodies already cut in this call are lost, and the bad prefix stays in front, so later calls
    // fail too.
    if (length == 0 || length > bodyLimit_) return std::nullopt;
    if (buffered() < length + 4) break;
    bodies.emplace_back(p + 4, p + 4 + length);
    offset_ += length + 4;
  }
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  return bodies;
}

}  // namespace TovikPairing
