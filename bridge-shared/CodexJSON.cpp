/*
 * Turns JSON text into CodexJSON values and back. For decoding, StrictJSON drives a Builder with
 * parse events, and the Builder keeps a stack of open containers until the root is complete. For
 * encoding, an Encoder walks the value recursively and appends to one string. Numbers are doubles
 * in both directions, so whole numbers beyond 2^53 can lose their last digits. Invalid text and
 * non-finite numbers are reported as CodexJSONError.
 */
#include "CodexJSON.h"

#include <charconv>
#include <cmath>

#include "StrictJSON.h"

namespace {

// What `operator[]` refers to when there is no such member. It lives as long as the program, so
// the reference stays valid and lookups can be chained without checks.
const CodexJSON kNull;

// Fills a CodexJSON directly from nlohmann's SAX events: no intermediate DOM.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The decoded root, set when a top-level scalar arrives or the outermost container closes.
  // Meaningful only after a successful parse.
  CodexJSON result;

  bool null() override { return put(CodexJSON()); }
  bool boolean(bool v) override { return put(CodexJSON(v)); }
  // 9007199254740993, which is 2^53 + 1, becomes 9007199254740992 here.
  bool number_integer(number_integer_t v) override { return put(CodexJSON(static_cast<double>(v))); }
  bool number_unsigned(number_unsigned_t v) override { return put(CodexJSON(static_cast<double>(v))); }
  bool number_float(number_float_t v, const string_t&) override { return put(CodexJSON(v)); }
  bool string(string_t& v) override { return put(CodexJSON(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool start_object(std::size_t) override { return open(CodexJSON::object()); }
  bool start_array(std::size_t) override { return open(CodexJSON::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Open containers, outermost first, each with the key it will be stored under.
  std::vector<std::pair<CodexJSON, std::string>> stack_;
  // Key of the object member whose value comes next. Nested objects overwrite it, so `open` saves
  // it on the stack and `close` restores it.
  std::string key_;
  std::string error_;

  // Stores a finished value in the innermost open container, or as the result if none is open.
  bool put(CodexJSON v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    CodexJSON& top = stack_.back().first;
    if (auto* a = top.arrayValue()) {
      a->push_back(std::move(v));
    } else {
      // A repeated key keeps its last value, as the platform decoder does.
      (*top.objectValue())[key_] = std::move(v);
    }
    return true;
  }
  bool open(CodexJSON container) {
    // Checked before the push, so at most `maxDepth` containers are open at once. This also bounds
    // the Encoder's recursion for decoded values.
    if (static_cast<int>(stack_.size()) >= CodexJSON::maxDepth) {
      error_ = "JSON nested too deeply";
      return false;
    }
    stack_.emplace_back(std::move(container), key_);
    return true;
  }
  bool close() {
    // In {"a":{"b":1}}, opening the inner object saves "a", and reading its member sets `key_` to
    // "b". Restoring "a" before `put` stores the inner object under the right key. The pop must
    // come first too, or `put` would add the container to itself.
    auto [value, k] = std::move(stack_.back());
    stack_.pop_back();
    key_ = std::move(k);
    return put(std::move(value));
  }
};

void appendNumber(std::string& out, double d) {
  // JSON has no form for NaN or infinity, so the whole encoding fails.
  if (!std::isfinite(d)) throw CodexJSONError("Unable to encode a non-finite number as JSON");
  // Enough for either form: an int64_t takes at most 20 characters and the shortest form of a
  // double at most 24.
  char buf[32];
  std::to_chars_result r;
  // Integral values are written without a fraction (2, not 2.0 or 2e0).
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    // The range test has to precede this cast, which is undefined for values that do not fit. Its
    // upper bound is exclusive because 2^63 is a double but not an int64_t. Negative zero is
    // written as 0.
    r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
  } else {
    // Without a precision, `to_chars` gives the shortest text that reads back as the same double.
    r = std::to_chars(buf, buf + sizeof buf, d);
  }
  out.append(buf, r.ptr);
}

void appendString(std::string& out, std::string_view s, bool escapeSlashes) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Where `char` is signed, UTF-8 bytes would be negative and pass for control characters below;
    // as unsigned they are copied unchanged.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '/':
        if (escapeSlashes) out += "\\/";
        else out.push_back('/');
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

class Encoder {
 public:
  explicit Encoder(CodexJSON::EncodeOptions o) : options_(o) {}
  std::string out;

  // `depth` only sets the indentation of pretty output; the accessors are dereferenced unchecked
  // because `kind()` has already picked the type.
  void write(const CodexJSON& v, int depth) {
    switch (v.kind()) {
      case CodexJSON::Kind::null: out += "null"; break;
      case CodexJSON::Kind::boolean: out += *v.boolValue() ? "true" : "false"; break;
      case CodexJSON::Kind::number: appendNumber(out, *v.numberValue()); break;
      case CodexJSON::Kind::string: appendString(out, *v.stringValue(), !options_.withoutEscapingSlashes); break;
      case CodexJSON::Kind::array: writeArray(*v.arrayValue(), depth); break;
      case CodexJSON::Kind::object: writeObject(*v.objectValue(), depth); break;
    }
  }

 private:
  CodexJSON::EncodeOptions options_;

  void newline(int depth) {
    if (!options_.prettyPrinted) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }
  void writeArray(const CodexJSON::Array& a, int depth) {
    out.push_back('[');
    for (size_t i = 0; i < a.size(); ++i) {
      if (i) out.push_back(',');
      newline(depth + 1);
      write(a[i], depth + 1);
    }
    // Skipped when empty, so pretty output keeps [] on one line.
    if (!a.empty()) newline(depth);
    out.push_back(']');
  }
  void writeObject(const CodexJSON::Object& o, int depth) {
    // Members are held in key order, so sorted and unsorted output coincide.
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : o) {
      if (!first) out.push_back(',');
      first = false;
      newline(depth + 1);
      appendString(out, k, !options_.withoutEscapingSlashes);
      out += options_.prettyPrinted ? " : " : ":";
      write(v, depth + 1);
    }
    if (!o.empty()) newline(depth);
    out.push_back('}');
  }
};

}  // namespace

std::optional<double> CodexJSON::numberValue() const {
  if (auto* d = std::get_if<double>(&value_)) return *d;
  return std::nullopt;
}

std::optional<bool> CodexJSON::boolValue() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  return std::nullopt;
}

const CodexJSON& CodexJSON::operator[](std::string_view key) const {
  if (const Object* o = objectValue()) {
    auto it = o->find(key);
    if (it != o->end()) return it->second;
  }
  return kNull;
}

std::optional<int64_t> CodexJSON::asInt() const {
  const double* d = std::get_if<double>(&value_);
  // Only exact whole numbers pass: 2.0 gives 2, 2.5 gives nothing.
  if (!d || !std::isfinite(*d) || std::round(*d) != *d) return std::nullopt;
  if (*d < -9223372036854775808.0 || *d >= 9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(*d);
}

CodexJSON CodexJSON::decode(std::string_view text) {
  Builder builder;
  if (!StrictJSON::parseInto(text, &builder)) {
    throw CodexJSONError(builder.error().empty() ? "The given data was not valid JSON."
                                                 : "The given data was not valid JSON: " + builder.error());
  }
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return; the whole tree would be copied.
  return std::move(builder.result);
}

std::string CodexJSON::encode(EncodeOptions options) const {
  Encoder e(options);
  e.write(*this, 0);
  return std::move(e.out);
}
