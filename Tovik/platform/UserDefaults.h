#pragma once
// The user's preferences: typed values under text keys. The app keeps them in
// a JSON file (JsonFileUserDefaults); tests and the headless form use
// MemoryUserDefaults. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodexJSON.h"
#include "PreferencesNotice.h"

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
  // Changes several keys at once, in one write of the file: a null value
  // removes its key. For keys that hold one choice between them, so that
  // the file never holds some of them changed and the others not. A number
  // that is not finite refuses the whole change (returns false).
  virtual bool setTogether(const CodexJSON::Object& values) = 0;

  // Answers, once every change made before this call is stored, none; or
  // the sentence to show when they could not be stored (a full disk, a file
  // that cannot be written). The answer may be awaited on any thread, so
  // that work which must not outlive a lost preference can wait for it off
  // the main thread. Preferences kept in memory are stored at once.
  using SaveCheck = std::function<std::optional<std::string>()>;
  // Called once the app has read its preferences, with the keys whose
  // stored values it cannot use (of another kind than it expects, or a value
  // its load rules refuse): they are removed, after the file as it was has
  // been kept aside, so that nothing is lost, and the person is told once of
  // everything that took its default.
  virtual void finishLoading(const std::vector<std::string>& unusable) {
    for (const std::string& key : unusable) remove(key);
  }
  // What the person is told about the preferences read at start, when
  // something could not be read.
  virtual std::optional<PreferencesNotice> loadProblem() const { return std::nullopt; }
  virtual SaveCheck changesSaved() {
    return [] { return std::optional<std::string>(); };
  }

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
  bool setTogether(const CodexJSON::Object& values) override;

  const CodexJSON::Object& values() const { return values_; }

 private:
  CodexJSON::Object values_;
};

// True when every number inside the value is finite.
bool isStorableInJSON(const CodexJSON& value);

// Applies setTogether's `values` to `stored`; false, changing nothing, when
// one of them cannot be kept in JSON.
bool storeTogether(CodexJSON::Object& stored, const CodexJSON::Object& values);
