#pragma once
// Shows a CodexJSON as its JSON text in test failures.

#include <ostream>

#include "CodexJSON.h"

inline void PrintTo(const CodexJSON& value, std::ostream* os) {
  try {
    *os << value.encode();
  } catch (const CodexJSONError&) {
    *os << "<not encodable>";
  }
}
