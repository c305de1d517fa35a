#pragma once
// The one picture the phone shows: how the focused lead task of the
// connected project is doing. Nothing else of the agent team (assignments,
// results, other paths, approval details) leaves the machine.

#include "CodexDate.h"
#include "CodexSnapshot.h"
#include "CompanionMessage.h"

namespace CompanionSnapshot {

inline constexpr std::size_t workerLimit = 12;
inline constexpr std::size_t projectLimit = 100;  // characters of the folder name
inline constexpr std::size_t roleLimit = 40;      // characters

CompanionStatus make(const CodexSnapshot& snapshot, CodexDate now);

}  // namespace CompanionSnapshot
