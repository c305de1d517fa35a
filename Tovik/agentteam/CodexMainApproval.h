#pragma once
// A lead-session permission request held for the user's decision in the island.

#include <string>

#include "CodexDate.h"

struct CodexMainApproval {
  std::string id{};  // a new UUID text
  std::string rootID{};
  std::string turnID{};
  std::string tool{};
  std::string key{};
  std::string details{};  // the review text shown to the user
  CodexDate createdAt{};
  bool submitted = false;  // the user has decided it

  bool operator==(const CodexMainApproval&) const = default;
};
