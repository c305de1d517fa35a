// Feeds arbitrary bytes to the decoding of the state file, as a damaged or
// foreign metadata.json would reach the app at start. Every input must end
// in a record or nothing, never a crash; a record must survive its own
// encoding unchanged.

#include <cstddef>
#include <cstdint>

#include "CodexStateMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<CodexStateMetadata> record;
  try {
    record = CodexStateMetadata::fromJSON(CodexJSON::decode(text));
  } catch (const CodexJSONError&) {
    return 0;
  }
  if (!record) return 0;
  // A file without switches is written with an empty list.
  if (!record->manualReviewRoots) record->manualReviewRoots.emplace();
  std::optional<CodexStateMetadata> again;
  try {
    again = CodexStateMetadata::fromJSON(CodexJSON::decode(record->encode()));
  } catch (const CodexJSONError&) {
    __builtin_trap();  // what the app writes, it must read back
  }
  if (!again || !(*again == *record)) __builtin_trap();
  return 0;
}
