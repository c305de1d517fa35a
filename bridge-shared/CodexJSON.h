#pragma once
// The one dynamic JSON value of the agent team: every bridge payload, hook
// event, MCP message and app-server message is held in it.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CodexJSON;

// Decoding and encoding failures. They are not bridge errors: callers pass
// them on unchanged.
class CodexJSONError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Output forms of `CodexJSON::encode`.
struct CodexJSONEncodeOptions {
  bool sortedKeys = false;
  bool prettyPrinted = false;
  bool withoutEscapingSlashes = false;
};

class CodexJSON {
 public:
  using Object = std::map<std::string, CodexJSON, std::less<>>;
  using Array = std::vector<CodexJSON>;
  struct Null {
    bool operator==(const Null&) const = default;
  };
  // The cases, in their declared order.
  enum class Kind { object, array, string, number, boolean, null };

  using EncodeOptions = CodexJSONEncodeOptions;
  static constexpr EncodeOptions compact{};
  static constexpr EncodeOptions sorted{true, false, false};
  static constexpr EncodeOptions prettySorted{true, true, true};

  // Values nested deeper than this are refused when decoding, so that no
  // recursive walk over a decoded value can exhaust the stack.
  static constexpr int maxDepth = 512;

  CodexJSON() : value_(Null{}) {}
  CodexJSON(std::nullptr_t) : value_(Null{}) {}
  CodexJSON(Object o) : value_(std::move(o)) {}
  CodexJSON(Array a) : value_(std::move(a)) {}
  CodexJSON(std::string s) : value_(std::move(s)) {}
  CodexJSON(std::string_view s) : value_(std::string(s)) {}
  CodexJSON(const char* s) : value_(std::string(s)) {}
  CodexJSON(double d) : value_(d) {}
  CodexJSON(int i) : value_(static_cast<double>(i)) {}
  CodexJSON(long i) : value_(static_cast<double>(i)) {}
  CodexJSON(long long i) : value_(static_cast<double>(i)) {}
  CodexJSON(unsigned i) : value_(static_cast<double>(i)) {}
  CodexJSON(unsigned long i) : value_(static_cast<double>(i)) {}
  CodexJSON(unsigned long long i) : value_(static_cast<double>(i)) {}
  CodexJSON(bool b) : value_(b) {}
  CodexJSON(std::initializer_list<std::pair<const std::string, CodexJSON>> members)
      : value_(Object(members)) {}

  static CodexJSON array(Array a = {}) { return CodexJSON(std::move(a)); }
  static CodexJSON object(Object o = {}) { return CodexJSON(std::move(o)); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isObject() const { return kind() == Kind::object; }
  bool isArray() const { return kind() == Kind::array; }
  bool isString() const { return kind() == Kind::string; }
  bool isNumber() const { return kind() == Kind::number; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isNull() const { return kind() == Kind::null; }

  // Payload access; nullptr when the value is of another case.
  const Object* objectValue() const { return std::get_if<Object>(&value_); }
  Object* objectValue() { return std::get_if<Object>(&value_); }
  const Array* arrayValue() const { return std::get_if<Array>(&value_); }
  Array* arrayValue() { return std::get_if<Array>(&value_); }
  const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
  std::optional<double> numberValue() const;
  std::optional<bool> boolValue() const;

  // The value under `key` when this is an object holding it; null otherwise.
  const CodexJSON& operator[](std::string_view key) const;

  // The number as a signed 64-bit integer when it is integral and lies in
  // [-2^63, 2^63); nothing for every other value and case.
  std::optional<int64_t> asInt() const;

  // Same case and equal payloads. Texts compare by canonical equivalence,
  // numbers as doubles, objects as unordered sets of members.
  friend bool operator==(const CodexJSON& a, const CodexJSON& b);

  // Decodes one JSON text (a bare scalar is a whole text too). Numbers become
  // doubles; strings must be valid UTF-8. Throws CodexJSONError.
  static CodexJSON decode(std::string_view text);

  // Encodes the value; a number that is not finite throws CodexJSONError.
  std::string encode(EncodeOptions options = compact) const;

 private:
  std::variant<Object, Array, std::string, double, bool, Null> value_;
};
