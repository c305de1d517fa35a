#pragma once
// Typed reading of one object's keys for the state-file coding: a required
// key must be present with its JSON type; an optional key may be missing or
// null but not of another type. Every reader reports failure by clearing `ok`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CodexJSON.h"

class CodexJSONFields {
 public:
  explicit CodexJSONFields(const CodexJSON& json) : object_(json.objectValue()), ok_(object_ != nullptr) {}

  bool ok() const { return ok_; }

  std::string string(std::string_view key) {
    const CodexJSON* value = find(key);
    if (value != nullptr && value->isString()) return *value->stringValue();
    ok_ = false;
    return {};
  }

  std::optional<std::string> optionalString(std::string_view key) {
    const CodexJSON* value = find(key);
    if (value == nullptr || value->isNull()) return std::nullopt;
    if (value->isString()) return *value->stringValue();
    ok_ = false;
    return std::nullopt;
  }

  int64_t integer(std::string_view key) {
    const CodexJSON* value = find(key);
    if (auto integer = value != nullptr ? value->asInt() : std::nullopt) return *integer;
    ok_ = false;
    return 0;
  }

  double number(std::string_view key) {
    const CodexJSON* value = find(key);
    if (auto number = value != nullptr ? value->numberValue() : std::nullopt) return *number;
    ok_ = false;
    return 0;
  }

  bool boolean(std::string_view key) {
    const CodexJSON* value = find(key);
    if (auto flag = value != nullptr ? value->boolValue() : std::nullopt) return *flag;
    ok_ = false;
    return false;
  }

 private:
  const CodexJSON* find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &it->second;
  }

  const CodexJSON::Object* object_;
  bool ok_;
};
