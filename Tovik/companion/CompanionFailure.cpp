/*
 * Gives each failure kind a fixed text, so what() carries no detail of the cause.
 */
#include "CompanionFailure.h"

const char* CompanionError::what() const noexcept {
  switch (failure_) {
    case CompanionFailure::invalidInvitation: return "invalid invitation";
    case CompanionFailure::invalidFrame: return "invalid frame";
    case CompanionFailure::unavailable: return "unavailable";
  }
  return "companion failure";
}
