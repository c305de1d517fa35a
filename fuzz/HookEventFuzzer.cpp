// Feeds arbitrary hook events to the reduction rules. Every event must end in
// a payload or nothing, never a crash, and what leaves the helper must keep
// its limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CodexHook.h"
#include "BridgeText.h"

namespace {

bool isDigest(const CodexJSON& value) {
  const std::string* text = value.stringValue();
  if (!text || text->size() != 64) return false;
  for (char c : *text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CodexJSON event;
  try {
    event = CodexJSON::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const CodexJSONError&) {
    return 0;
  }
  std::optional<CodexJSON> payload = CodexHook::metadata(event, false);
  if (payload) {
    if (!payload->isObject() || !(*payload)["hook_event_name"].isString()) __builtin_trap();
    if ((*payload)["review_key"].isString() && !isDigest((*payload)["review_key"])) __builtin_trap();
  } else {
    CodexHook::attentionDiagnostic(event, false);
  }
  if (std::optional<CodexJSON> request = CodexHook::manualRequest(event, false)) {
    const std::string* details = (*request)["review_details"].stringValue();
    if (!payload || !details || details->size() > CodexHook::maxReviewBytes || !BridgeText::isValidUTF8(*details)) {
      __builtin_trap();
    }
  }
  if (CodexHook::metadata(event, true) || CodexHook::attentionDiagnostic(event, true) ||
      CodexHook::manualRequest(event, true)) {
    __builtin_trap();  // a managed worker's hooks do nothing
  }
  return 0;
}
