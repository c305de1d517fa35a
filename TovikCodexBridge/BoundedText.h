#pragma once
// Cuts texts that leave the helper to a byte limit.

#include <string>
#include <string_view>

namespace BoundedText {

// The longest prefix of `text` of at most `bytes` bytes that ends on a
// character boundary: never inside a UTF-8 sequence, and not before a mark,
// joiner, variation selector or skin-tone modifier that belongs to the
// character before it. Empty for a limit of 0 or less.
std::string bounded(std::string_view text, long bytes);

// The first `count` characters of `text` (valid UTF-8), by the same notion
// of a character: marks and joined parts stay with the character they follow.
std::string prefix(std::string_view text, size_t count);

}  // namespace BoundedText
