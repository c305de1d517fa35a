#include "PreferencesSalvage.h"

#include <algorithm>
#include <cctype>

namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  void skip() { ++at_; }
  void skipSpace() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // A text from its opening quote to its closing one, escapes included.
  std::string_view quoted() {
    const size_t start = at_++;
    while (!atEnd() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    at_ = std::min(at_ + 1, text_.size());
    return text_.substr(start, at_ - start);
  }
  // A value up to the comma or brace that ends its member, nested objects,
  // arrays and texts skipped whole.
  std::string_view value() {
    const size_t start = at_;
    int depth = 0;
    while (!atEnd()) {
      const char c = text_[at_];
      if (c == '"') {
        quoted();
        continue;
      }
      if (depth == 0 && (c == ',' || c == '}')) break;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::optional<CodexJSON> decoded(std::string_view text) {
  try {
    return CodexJSON::decode(text);
  } catch (const CodexJSONError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<PreferencesSalvage> PreferencesSalvage::read(std::string_view text) {
  Cursor cursor(text);
  cursor.skipSpace();
  if (cursor.peek() != '{') return std::nullopt;
  cursor.skip();
  PreferencesSalvage result;
  for (;;) {
    cursor.skipSpace();
    if (cursor.atEnd() || cursor.peek() == '}') break;
    if (cursor.peek() == ',') {  // a trailing or doubled comma
      cursor.skip();
      continue;
    }
    if (cursor.peek() != '"') break;  // no key where one belongs: the rest is lost for reading
    const auto key = decoded(cursor.quoted());
    const std::string* name = key ? key->stringValue() : nullptr;
    cursor.skipSpace();
    if (!name || cursor.peek() != ':') break;
    cursor.skip();
    const auto value = decoded(cursor.value());
    if (value) result.values[*name] = *value;
    else result.dropped.push_back(*name);
  }
  return result;
}
