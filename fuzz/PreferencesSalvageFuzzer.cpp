// Feeds arbitrary bytes to the salvage of a damaged preferences file, as a
// hand edit or a cut-off write would leave it. Every input must end in what
// could be read and what could not, never a crash: every kept value can be
// written back, no key is both kept and named as lost, and the noted lines
// lie in the file. A valid object on one line is read whole, losing nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "PreferencesNotice.h"
#include "PreferencesSalvage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<PreferencesSalvage> salvage = PreferencesSalvage::read(text);
  if (!salvage) return 0;
  try {
    (void)CodexJSON(salvage->values).encode(CodexJSON::prettySorted);
  } catch (const CodexJSONError&) {
    __builtin_trap();  // what was kept, the app must be able to write
  }
  for (const std::string& key : salvage->unreadable)
    if (salvage->values.contains(key)) __builtin_trap();
  const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
  const auto& noted = salvage->unreadLines;
  if (!std::is_sorted(noted.begin(), noted.end()) || std::adjacent_find(noted.begin(), noted.end()) != noted.end())
    __builtin_trap();
  if (!noted.empty() && (noted.front() < 1 || noted.back() > lines)) __builtin_trap();
  PreferencesNotice notice{.path = "/p", .keptAny = !salvage->values.empty(), .unreadable = salvage->unreadable,
                           .repeated = salvage->repeated, .unreadLines = noted};
  if (!notice.sentence().ends_with(" /p.")) __builtin_trap();

  if (text.find('\n') != std::string_view::npos) return 0;
  std::optional<CodexJSON> whole;
  try {
    whole = CodexJSON::decode(text);
  } catch (const CodexJSONError&) {
    return 0;
  }
  if (!whole->isObject()) return 0;
  if (!salvage->unreadable.empty() || !noted.empty() || !(CodexJSON(salvage->values) == *whole)) __builtin_trap();
  return 0;
}
