#pragma once
// Mascot colours from hexadecimal text. Unlike the interface colours, text
// that does not parse gives no colour at all, which callers read as "keep the
// default".

#include <QColor>
#include <QStringView>
#include <optional>

// Only "#" is trimmed from both ends; the rest, with an optional leading "+",
// must be an unsigned 64-bit base-16 number, whose low 24 bits are red, green
// and blue (no three-digit short form). Anything else gives nothing.
std::optional<QColor> cgColorFromHex(QStringView text);
