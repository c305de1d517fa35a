#include "PermissionAccess.h"

void PermissionAccess::refresh() {
  status.set(readStatus ? readStatus() : Status::unknown);
  if (enabled && status() == Status::allowed) {
    if (onAllowed) onAllowed();
  } else if (onUnavailable) {
    onUnavailable();
  }
}
