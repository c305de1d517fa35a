#pragma once
// SHA-256 for the review keys of permission and tool-use events.

#include <string>
#include <string_view>

namespace CodexDigest {

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace CodexDigest
