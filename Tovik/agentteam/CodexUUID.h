#pragma once
// UUID texts of the agent team: new random ids for workers, reviews and
// capabilities, and the parsing that reads the time of a version-7 turn id.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CodexUUID {

// A new random (version 4) UUID in its upper-case hyphenated text form.
std::string make();

// The 16 bytes of a UUID in the standard hyphenated form (8-4-4-4-12
// hexadecimal digits, any letter case); nothing for any other text.
std::optional<std::array<uint8_t, 16>> parse(std::string_view text);

}  // namespace CodexUUID
