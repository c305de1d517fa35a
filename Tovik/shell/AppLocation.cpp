/*
 * Returns the executable path that the build fixes through a macro.
 */
#include "AppLocation.h"

namespace AppLocation {

QString destination() { return QStringLiteral(TOVIK_INSTALLED_EXECUTABLE); }

}  // namespace AppLocation
