/*
 * Keeps one non-owning team pointer in a function-local static behind both accessors.
 */
#include "CodexTeam.h"

namespace {
const CodexTeam*& slot() {
  static const CodexTeam* team = nullptr;
  return team;
}
}  // namespace

const CodexTeam* CodexTeam::installed() { return slot(); }
void CodexTeam::install(const CodexTeam* team) { slot() = team; }
