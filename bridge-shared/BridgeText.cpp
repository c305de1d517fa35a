/*
 * Validates UTF-8, trims Unicode white space and recognises UUID text. Validation and trimming
 * share two helpers: one reads a sequence's length from its lead byte, the other joins its bits
 * into a code point without checking them. The full check is in `isValidUTF8`, which is why
 * trimming relies on text that has already passed it.
 */
#include "BridgeText.h"

#include <cstdint>

namespace BridgeText {

namespace {

// Length of the UTF-8 sequence led by `lead`, 0 for a byte that cannot lead.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only lead overlong forms, and bytes above 0xF4
  // because they lead past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the valid sequence of `length` bytes at `p`.
char32_t decode(const unsigned char* p, size_t length) {
  switch (length) {
    case 1: return p[0];
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
  }
}

bool isWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool isValidUTF8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t length = sequenceLength(p[i]);
    // The length is checked before any continuation byte is read, so a sequence cut off at the end
    // is refused without reading past it.
    if (length == 0 || n - i < length) return false;
    for (size_t k = 1; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    char32_t c = decode(p + i, length);
    // Catches what the lead byte cannot show: E0 80 80 decodes to 0, an overlong form, and ED A0
    // 80 to the surrogate 0xD800. Two-byte forms need no check, as C2 80 is already 0x80.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string_view trimmingWhitespace(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t length = sequenceLength(p[begin]);
    if (length == 0 || end - begin < length || !isWhitespace(decode(p + begin, length))) break;
    begin += length;
  }
  while (end > begin) {
    // Step back over continuation bytes to the lead byte of the last character.
    size_t start = end - 1;
    while (start > begin && (p[start] & 0xC0) == 0x80) --start;
    size_t length = sequenceLength(p[start]);
    // With "a" followed by E3 80 80 (U+3000), `start` lands on E3, the length 3 matches and the
    // character is dropped; the next round stops at "a".
    if (length != end - start || !isWhitespace(decode(p + start, length))) break;
    end = start;
  }
  // A view into the caller's bytes, empty if the text was all white space.
  return text.substr(begin, end - begin);
}

bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  return true;
}

}  // namespace BridgeText
