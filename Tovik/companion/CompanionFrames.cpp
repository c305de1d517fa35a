/*
 * Puts the link's payload limit on the shared length framing and turns its missing results into
 * CompanionError.
 */
#include "CompanionFrames.h"

#include "CompanionFailure.h"

std::vector<std::uint8_t> CompanionFrames::encode(std::span<const std::uint8_t> payload) {
  auto frame = TovikPairing::LengthFrames::encode(payload, companionFramePayloadLimit);
  if (!frame) throw CompanionError(CompanionFailure::invalidFrame);
  return std::move(*frame);
}

std::vector<std::vector<std::uint8_t>> CompanionFrames::append(std::span<const std::uint8_t> bytes) {
  auto payloads = reader_.append(bytes);
  // Only a missing result is an error; an empty list passes through.
  if (!payloads) throw CompanionError(CompanionFailure::invalidFrame);
  return std::move(*payloads);
}
