#include "BreakReminder.h"

BreakReminder& BreakReminder::shared() {
  static BreakReminder reminder;
  return reminder;
}
