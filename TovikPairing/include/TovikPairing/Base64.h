#pragma once
// Standard base64 (RFC 4648 alphabet) as the pairing packets, the phone
// link's secret and the update signatures carry it: always padded with "="
// to a multiple of four, no line breaks. Decoding is strict: any character
// outside the alphabet, whitespace, missing or misplaced padding, or
// non-zero bits left over in the last character refuse the whole text, so
// one value has exactly one spelling.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TovikPairing {

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// None when the text is not canonical padded base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace TovikPairing
