#pragma once
// A permission review of the lead session, seen through the lead's own hooks.

#include <string>

#include "CodexDate.h"

struct CodexMainReview {
  std::string rootID{};
  std::string turnID{};
  std::string tool{};
  std::string key{};  // 64 lower-case hexadecimal digits naming the reviewed input
  CodexDate createdAt{};
  std::string occurrence{};  // empty for an exact review, else a new UUID text
  bool isExact = false;

  // Root, turn, tool and key joined with "|".
  std::string correlationID() const { return rootID + "|" + turnID + "|" + tool + "|" + key; }
  // Its identity in lists; an exact review's ends in "|".
  std::string id() const { return correlationID() + "|" + occurrence; }

  bool operator==(const CodexMainReview&) const = default;
};
