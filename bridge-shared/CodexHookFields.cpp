/*
 * Tests hook field values by their bytes alone, without looking at the file system.
 */
#include "CodexHookFields.h"

#include <algorithm>

namespace CodexHookFields {

bool isEvent(std::string_view name) { return std::ranges::find(events, name) != events.end(); }

bool validID(std::string_view text) {
  if (text.empty() || text.size() > maxIDBytes) return false;
  // Explicit ranges keep the result independent of the locale and refuse non-ASCII bytes.
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
  });
}

bool validDirectory(std::string_view text) {
  // The empty test must come first: `front()` on an empty view is undefined.
  return !text.empty() && text.front() == '/' && text.size() <= maxDirectoryBytes;
}

bool validDigest(std::string_view text) {
  return text.size() == 64 &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace CodexHookFields
