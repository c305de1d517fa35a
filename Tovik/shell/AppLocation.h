#pragma once
// Where the application expects to be installed: the install prefix's
// bin/Tovik, from which the update checker installs and relaunches.

#include <QString>

namespace AppLocation {

QString destination();

}  // namespace AppLocation
