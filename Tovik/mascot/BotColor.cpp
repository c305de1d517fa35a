/*
 * Turns hexadecimal text into an opaque colour, with empty or malformed digits giving no value
 * instead of a fallback.
 */
#include "BotColor.h"

#include <cstdint>

namespace {

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> parseUnsignedHex(QStringView text) {
  if (text.startsWith(u'+')) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  for (QChar c : text) {
    const int d = hexDigit(c.unicode());
    // Tested before the shift, which would push out a non-zero top digit; the limit is on value,
    // so leading zeros pass at any length.
    if (d < 0 || value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  return value;
}

}  // namespace

std::optional<QColor> cgColorFromHex(QStringView text) {
  while (text.startsWith(u'#')) text = text.mid(1);
  while (text.endsWith(u'#')) text.chop(1);
  const auto n = parseUnsignedHex(text);
  if (!n) return std::nullopt;
  // For example, "#FFF" parses as 0x000FFF and gives 0, 15, 255.
  return QColor::fromRgb(static_cast<int>((*n >> 16) & 0xFF), static_cast<int>((*n >> 8) & 0xFF),
                         static_cast<int>(*n & 0xFF));
}
