#pragma once
// The self-removal's real services: the shared coordinator and phone link,
// the keyring, the user's autostart entry, home, Trash, preferences file and
// the running install prefix.

#include "Uninstaller.h"

namespace UninstallerServices {
Uninstaller::Services standard();
}
