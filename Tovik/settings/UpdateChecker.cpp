#include "UpdateChecker.h"

UpdateChecker& UpdateChecker::shared() {
  static auto* checker = new UpdateChecker();
  return *checker;
}

void UpdateChecker::start() { started_ = true; }
