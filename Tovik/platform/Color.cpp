/*
 * Reads hex text in two steps: parseHex() makes a 64-bit number, and hex() takes its low three
 * bytes, with 0 for text that fails.
 */
#include "Color.h"

namespace {

int digitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint64_t> Color::parseHex(QStringView text) {
  while (!text.isEmpty() && text.front() == u'#') text = text.mid(1);
  while (!text.isEmpty() && text.back() == u'#') text.chop(1);
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  if (text.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  for (QChar c : text) {
    const int d = digitValue(c);
    if (d < 0) return std::nullopt;
    // If any of the top four bits is set, the shift would lose it; leading zeros never trip this.
    if (value > (UINT64_MAX >> 4)) return std::nullopt;  // would not fit in 64 bits
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  // An unsigned reading takes a minus sign only in front of zero.
  if (negative && value != 0) return std::nullopt;
  return value;
}

QColor Color::hex(QStringView text) {
  const uint64_t value = parseHex(text).value_or(0);
  // "#1FA87A" gives 31, 168, 122. Short forms are not widened: "FFF" gives 0, 15, 255.
  return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                         static_cast<int>(value & 0xFF));
}
