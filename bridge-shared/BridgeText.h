#pragma once
// Small text checks shared by the helper and the app.

#include <string_view>

namespace BridgeText {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points above U+10FFFF.
bool isValidUTF8(std::string_view text);

// `text` without white space and line ends (Unicode's space separators, tab,
// line feed, vertical tab, form feed, carriage return, U+0085, U+2028 and
// U+2029) at either end. `text` must be valid UTF-8.
std::string_view trimmingWhitespace(std::string_view text);

// The canonical 36-character form of a UUID: 8-4-4-4-12 hexadecimal digits
// of either case.
bool isUUID(std::string_view text);

}  // namespace BridgeText
