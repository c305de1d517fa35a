#pragma once
// Reads what can be read from a preferences file that is not valid JSON as a
// whole. Each member of its top-level object is read on its own, and reading
// goes on after the slips of a hand edit: a trailing or missing comma, an
// unquoted key, a stray or missing bracket inside a value. A value that
// cannot be read loses only its own key; text that names no member is passed
// over and its line is noted, since it may have held preferences.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodexJSON.h"

struct PreferencesSalvage {
  CodexJSON::Object values;
  // The keys whose values could not be read, in file order; a key read
  // elsewhere in the file is kept instead and not listed.
  std::vector<std::string> unreadable;
  // The keys given more than once, in file order: the last value that could
  // be read is kept, as a JSON reader keeps the last.
  std::vector<std::string> repeated;
  // The lines (from 1, ascending) where text was passed over that may have
  // held preferences: it named no member, or a value's brackets went astray.
  std::vector<int> unreadLines;
  // The line (from 1) where the text stops being valid JSON.
  std::optional<int> mistakeLine;

  // None when the text does not even begin as an object.
  static std::optional<PreferencesSalvage> read(std::string_view text);
};
