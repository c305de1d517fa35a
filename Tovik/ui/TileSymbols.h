#pragma once
// The home tiles' icons (the tile kinds, the weather conditions and the
// menu's checkmark), added to the app's icon set.

#include <QHash>
#include <QString>

#include "SymbolIcons.h"

namespace TileSymbols {
void add(QHash<QString, Symbol>& icons);
}
