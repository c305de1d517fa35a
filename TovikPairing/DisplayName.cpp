/*
 * Reduces a UTF-8 name to its displayable characters and cuts it to a maximum count. ICU splits
 * the text into user-perceived characters, and each is kept or dropped whole.
 */
#include "TovikPairing/DisplayName.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace TovikPairing {
namespace {

// U+2028 and U+2029 are neither control nor format characters, so the check below would miss them.
bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isControlOrFormat(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Whether the character text[start, end) is kept.
bool keeps(const icu::UnicodeString& text, int32_t start, int32_t end) {
  if (isLineBreak(text.char32At(start))) return false;
  // One format code point rejects the whole cluster, so an emoji sequence held together by
  // zero-width joiners disappears entirely.
  for (int32_t i = start; i < end; i = text.moveIndex32(i, 1))
    if (isControlOrFormat(text.char32At(i))) return false;
  return true;
}

}  // namespace

std::string cleanDisplayName(std::string_view utf8, std::size_t maxCharacters) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return {};
  characters->setText(text);
  icu::UnicodeString kept;
  std::size_t count = 0;
  // Dropped characters do not use up the limit: "a", tab, "b" with a limit of 2 gives "ab".
  for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE && count < maxCharacters;
       start = end, end = characters->next()) {
    if (!keeps(text, start, end)) continue;
    kept.append(text, start, end - start);
    ++count;
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

}  // namespace TovikPairing
