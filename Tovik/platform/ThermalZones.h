#pragma once
// Whether the computer runs hot: some thermal zone of the kernel's
// /sys/class/thermal (the /sys folder moved by TOVIK_SYS_DIR) is at or above
// one of its "passive", "hot" or "critical" trip points. A trip point at or
// below 0 is a disabled one; a zone or trip whose files are missing or not
// numbers is left out. Reads small kernel files; callable on any thread.

#include <QString>

namespace ThermalZones {

QString sysFolder();
// True while a zone under `folder`/class/thermal has reached a trip.
bool runningHot(const QString& folder = sysFolder());

}  // namespace ThermalZones
