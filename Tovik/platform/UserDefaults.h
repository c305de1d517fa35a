#pragma once
// The user's preferences: typed values under text keys. The app keeps them in
// a JSON file (JsonFileUserDefaults); tests and the headless form use
// MemoryUserDefaults. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "CodexJSON.h"

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  // The stored value, or null when the key is absent.
  virtual CodexJSON value(std::string_view key) const = 0;
  virtual bool contains(std::string_view key) const = 0;
  // Stores a value. A number that is not finite cannot be kept in JSON: it is
  // refused (returns false) and the stored value stays.
  virtual bool set(std::string_view key, CodexJSON value) = 0;
  virtual void remove(std::string_view key) = 0;

  // The preferences the app uses, chosen at start-up; a JSON file in the
  // user's configuration folder unless `setStandard` chose another first.
  static UserDefaults& standard();
  static void setStandard(std::unique_ptr<UserDefaults> defaults);
};

// Preferences held in memory only.
class MemoryUserDefaults final : public UserDefaults {
 public:
  MemoryUserDefaults() = default;
  explicit MemoryUserDefaults(CodexJSON::Object values) : values_(std::move(values)) {}

  CodexJSON value(std::string_view key) const override;
  bool contains(std::string_view key) const override;
  bool set(std::string_view key, CodexJSON value) override;
  void remove(std::string_view key) override;

  const CodexJSON::Object& values() const { return values_; }

 private:
  CodexJSON::Object values_;
};

// True when every number inside the value is finite.
bool isStorableInJSON(const CodexJSON& value);
