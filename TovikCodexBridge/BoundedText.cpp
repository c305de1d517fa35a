#include "BoundedText.h"

#include <cstdint>

// The helper links no Unicode library (start-up time), so character
// boundaries are found from the code points that commonly attach to the one
// before them rather than from the full segmentation rules.
namespace BoundedText {

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point starting at `at` (which is a sequence start); 0xFFFD when malformed.
char32_t codePointAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0xFFFD;
  if (length == 1) return lead;
  char32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  return value;
}

size_t previousStart(std::string_view text, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && isContinuationByte(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

constexpr char32_t zeroWidthJoiner = 0x200D;

// Code points that extend the character before them.
bool extendsPrevious(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range ranges[] = {
      {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A},   {0x064B, 0x065F},
      {0x0900, 0x0903},   {0x093A, 0x094F},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
      {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200C, 0x200D},   {0x20D0, 0x20FF},   {0x302A, 0x302F},
      {0x3099, 0x309A},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
      {0xE0100, 0xE01EF},
  };
  for (const auto& r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

std::string bounded(std::string_view text, long bytes) {
  if (bytes <= 0) return {};
  if (text.size() <= static_cast<size_t>(bytes)) return std::string(text);
  size_t end = static_cast<size_t>(bytes);
  while (end > 0 && isContinuationByte(static_cast<unsigned char>(text[end]))) --end;
  // Step back while the cut would separate a character from what attaches to
  // it: a following mark, or anything joined to it by a zero-width joiner.
  while (end > 0) {
    const size_t previous = previousStart(text, end);
    if (extendsPrevious(codePointAt(text, end)) || codePointAt(text, previous) == zeroWidthJoiner) {
      end = previous;
    } else {
      break;
    }
  }
  return std::string(text.substr(0, end));
}

std::string prefix(std::string_view text, size_t count) {
  size_t characters = 0;
  char32_t previous = 0;
  for (size_t at = 0; at < text.size();) {
    const char32_t point = codePointAt(text, at);
    const bool startsCharacter = at == 0 || (!extendsPrevious(point) && previous != zeroWidthJoiner);
    if (startsCharacter && ++characters > count) return std::string(text.substr(0, at));
    previous = point;
    ++at;
    while (at < text.size() && isContinuationByte(static_cast<unsigned char>(text[at]))) ++at;
  }
  return std::string(text);
}

}  // namespace BoundedText
