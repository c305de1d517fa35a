#pragma once
// The number texts of the update's version fields.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace VersionText {

// A decimal integer with an optional sign filling the whole text; none when
// it is not one or does not fit 64 bits.
std::optional<std::int64_t> decimal(std::string_view text);

// The dot-separated numbers of a version text; empty pieces and pieces that
// are not numbers are skipped.
std::vector<std::int64_t> numbers(std::string_view text);

// One to four dot-separated runs of the digits 0-9.
bool isVersion(std::string_view text);

}  // namespace VersionText
