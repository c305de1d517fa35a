#pragma once
// Interface colours from hexadecimal text. Every colour the app gives as hex
// text goes through here.

#include <QColor>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace Color {

// Leading and trailing "#" removed, the rest read as an unsigned 64-bit
// base-16 number whose low 24 bits are red, green and blue; opaque sRGB.
// Text that does not parse gives black. Never fails.
QColor hex(QStringView text);

// The number `hex` reads, or nothing when the text does not parse.
std::optional<uint64_t> parseHex(QStringView text);

}  // namespace Color
