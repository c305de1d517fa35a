#include "FocusStatus.h"

FocusStatus& FocusStatus::shared() {
  static auto* service = new FocusStatus();
  return *service;
}
