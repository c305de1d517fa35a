#pragma once
// Whether the desktop's do-not-disturb mode is on. Until the desktop link is
// built it is never on.

#include "Published.h"

class FocusStatus {
 public:
  static FocusStatus& shared();

  Published<bool> isFocused{false};
};
