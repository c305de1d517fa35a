#pragma once
// The agent team's icons (approvals, reviews, stop, history, the badge's
// glyphs), added to the app's icon set after the general ones ("clock" is
// the home tiles').

#include <QHash>
#include <QString>

#include "SymbolIcons.h"

namespace TeamSymbols {
void add(QHash<QString, Symbol>& icons);
}
