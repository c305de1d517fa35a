/*
 * Keeps the process's one preferences store in a slot, which standard() fills with the JSON file
 * store on first use if it is empty, and implements the store held in memory. Writes to the latter
 * pass isStorableInJSON before anything changes.
 */
#include "UserDefaults.h"

#include <cmath>

#include "JsonFileUserDefaults.h"

namespace {
std::unique_ptr<UserDefaults>& standardSlot() {
  static std::unique_ptr<UserDefaults> slot;
  return slot;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  auto& slot = standardSlot();
  if (!slot) slot = std::make_unique<JsonFileUserDefaults>(JsonFileUserDefaults::standardPath());
  return *slot;
}

// The previous store is destroyed here, so a reference taken earlier from standard() must not be
// used afterwards.
void UserDefaults::setStandard(std::unique_ptr<UserDefaults> defaults) { standardSlot() = std::move(defaults); }

// Walks arrays and objects to any depth; whatever is not a number, array or object passes, null
// included.
bool isStorableInJSON(const CodexJSON& value) {
  if (auto n = value.numberValue()) return std::isfinite(*n);
  if (auto* a = value.arrayValue()) {
    for (const auto& v : *a)
      if (!isStorableInJSON(v)) return false;
  }
  if (auto* o = value.objectValue()) {
    for (const auto& [k, v] : *o)
      if (!isStorableInJSON(v)) return false;
  }
  return true;
}

CodexJSON MemoryUserDefaults::value(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? CodexJSON() : it->second;
}

bool MemoryUserDefaults::contains(std::string_view key) const { return values_.find(key) != values_.end(); }

bool MemoryUserDefaults::set(std::string_view key, CodexJSON value) {
  if (!isStorableInJSON(value)) return false;
  // A null is kept as a value here, so contains then answers true, while setTogether removes the
  // key.
  values_[std::string(key)] = std::move(value);
  return true;
}

void MemoryUserDefaults::remove(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

bool MemoryUserDefaults::setTogether(const CodexJSON::Object& values) { return storeTogether(values_, values); }

bool storeTogether(CodexJSON::Object& stored, const CodexJSON::Object& values) {
  // Checking in a pass of its own keeps a refusal whole: with a = 1 and b = infinity, a single
  // loop would already have changed a when b is refused.
  for (const auto& [key, value] : values)
    if (!isStorableInJSON(value)) return false;
  for (const auto& [key, value] : values) {
    if (value.isNull()) stored.erase(key);
    else stored[key] = value;
  }
  return true;
}
