#pragma once
// Reads what can be read from a preferences file that is not valid JSON as a
// whole: each member of its top-level object is read on its own, so a slip of
// a hand edit (a trailing comma) loses nothing and one value that
// cannot be read (a number too large to hold, a cut-off text) loses only its
// own key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodexJSON.h"

struct PreferencesSalvage {
  CodexJSON::Object values;
  // The keys whose values could not be read, in file order.
  std::vector<std::string> dropped;

  // None when the text does not even begin as an object.
  static std::optional<PreferencesSalvage> read(std::string_view text);
};
