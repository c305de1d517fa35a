#pragma once
// The Unicode rules of the agent team's texts. Display texts are bounded in
// user-perceived characters (extended grapheme clusters), never in bytes, and
// identifiers are checked against the Unicode classes; both through ICU.

#include <cstddef>
#include <string>
#include <string_view>

namespace CodexText {

// The number of user-perceived characters of a UTF-8 text.
size_t characterCount(std::string_view utf8);

// Whether the text has at most `characters` user-perceived characters.
// Stops counting as soon as the answer is known.
bool fitsCharacters(std::string_view utf8, size_t characters);

// The text's first `characters` user-perceived characters, never splitting
// one; the whole text when it is not longer.
std::string prefix(std::string_view utf8, size_t characters);

// Whether the text is empty or holds only white space and line breaks.
bool isBlank(std::string_view utf8);

// Whether the text holds a control or format character (Unicode categories
// Cc and Cf, tab and line breaks included) or is not valid UTF-8.
bool hasControlCharacter(std::string_view utf8);

// The identifier rule of session, turn, agent, tool and runtime thread ids:
// 1 to 128 bytes of valid UTF-8, every scalar a Unicode letter, mark or
// digit, or one of "_", ".", ":", "-".
bool isIdentifier(std::string_view utf8);

}  // namespace CodexText
