#pragma once
// Cuts texts that leave the helper to a byte limit.

#include <string>
#include <string_view>

namespace BoundedText {

// The longest prefix of `text` of at most `bytes` bytes that ends on a
// character (grapheme cluster) boundary; empty for a limit of 0 or less.
std::string bounded(std::string_view text, long bytes);

}  // namespace BoundedText
