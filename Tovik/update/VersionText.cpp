/*
 * Reads version and build texts as numbers and tests their form, reporting bad input through the
 * return value. `numbers` applies `decimal` to each piece between dots, while `isVersion` is
 * stricter and accepts no signs.
 */
#include "VersionText.h"

#include <algorithm>
#include <charconv>

namespace VersionText {

namespace {

constexpr size_t mostVersionNumbers = 4;

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<std::int64_t> decimal(std::string_view text) {
  // `from_chars` accepts a minus sign but no plus, so one leading plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::int64_t> numbers(std::string_view text) {
  std::vector<std::int64_t> found;
  size_t start = 0;
  // For "1.2" the start goes 0, 2, 4 and the loop ends; a start equal to the size is the empty
  // piece after a trailing dot.
  while (start <= text.size()) {
    auto dot = std::min(text.find('.', start), text.size());
    if (auto number = decimal(text.substr(start, dot - start))) found.push_back(*number);
    start = dot + 1;
  }
  return found;
}

bool isVersion(std::string_view text) {
  size_t count = 1;
  for (size_t start = 0;; ++count) {
    auto dot = text.find('.', start);
    if (!isDigits(text.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) return count <= mostVersionNumbers;
    start = dot + 1;
  }
}

}  // namespace VersionText
