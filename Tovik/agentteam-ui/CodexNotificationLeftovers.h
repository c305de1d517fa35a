#pragma once
// The file that remembers which desktop notifications stand, so that the
// next start can withdraw them: {"notifications": [{"id": N, "server":
// ":1.42"}, ...]}. A file that cannot be read as that is treated as empty;
// writing replaces the file whole, never leaving half of one.

#include <filesystem>
#include <vector>

#include "DesktopNotifications.h"

namespace CodexNotificationLeftovers {

// $XDG_RUNTIME_DIR/Tovik/attention-notifications.json; none without the variable.
std::optional<std::filesystem::path> standardPath();

std::vector<DesktopNotifications::Posted> read(const std::filesystem::path& file);
// False when the file could not be written.
bool write(const std::filesystem::path& file, const std::vector<DesktopNotifications::Posted>& notifications);

}  // namespace CodexNotificationLeftovers
