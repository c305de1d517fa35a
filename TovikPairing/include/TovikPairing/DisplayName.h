#pragma once
// Cleans a device name for showing on the other end: drops every character
// (extended grapheme cluster) whose first scalar is a line break or that
// holds a control or format scalar (Cc, Cf), then keeps the first
// `maxCharacters`. Invalid UTF-8 comes out as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace TovikPairing {

std::string cleanDisplayName(std::string_view utf8, std::size_t maxCharacters);

}  // namespace TovikPairing
