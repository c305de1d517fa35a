#pragma once
// The app's self-removal. While it runs, quit-time clean-up is skipped: the
// data it would write are being deleted.

#include <atomic>

namespace Uninstaller {

// False until the self-removal starts deleting data, then true for the rest
// of the process.
inline std::atomic<bool> isRemoving{false};

}  // namespace Uninstaller
