#pragma once
// The icons of the device notices (power, headphones, heat, downloads, the
// break) and the battery tile, added to the app's icon set.

#include <QHash>
#include <QString>

#include "SymbolIcons.h"

namespace DeviceSymbols {
void add(QHash<QString, Symbol>& icons);
}
