#include "PreferencesSalvage.h"

#include <algorithm>
#include <set>

#include "StrictJSON.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isBareKeyChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::optional<CodexJSON> decoded(std::string_view text) {
  // Most of what fails here fails this check first, without the cost of an
  // exception: a file of many broken members is read as fast as a sound one.
  if (!StrictJSON::mayBeJSON(text) || !nlohmann::json::accept(text.begin(), text.end())) return std::nullopt;
  try {
    return CodexJSON::decode(text);
  } catch (const CodexJSONError&) {
    return std::nullopt;
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text_.size(); ++i)
      if (text_[i] == '\n') lineStarts_.push_back(i + 1);
  }

  std::optional<PreferencesSalvage> read() {
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark some editors add
    skipSpace();
    if (peek() != '{') return std::nullopt;
    objectAt_ = at_++;
    lastVisible_ = text_.find_last_not_of(" \t\n\r\f\v");
    for (;;) {
      skipSpace();
      if (atEnd()) break;
      const char c = peek();
      if (c == '}' && at_ == lastVisible_) break;
      if (c == ',' || c == '}' || c == ']') {  // a doubled comma or a stray bracket
        ++at_;
        continue;
      }
      const size_t keyAt = at_;
      if (auto name = key()) member(std::move(*name), keyAt);
      else passOver();
    }
    return std::move(result_);
  }

 private:
  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  void skipSpace() {
    while (!atEnd() && isSpace(text_[at_])) ++at_;
  }
  size_t lineStartOf(size_t offset) const {
    return *(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - 1);
  }
  int lineOf(size_t offset) const {
    return int(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
  }

  // Past the closing quote of the text opening at `from`; a text cut off
  // ends at its line break, since JSON texts hold none.
  size_t quotedEnd(size_t from) const {
    size_t i = from + 1;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"') return i + 1;
      if (c == '\n') return i;
      i += c == '\\' && i + 1 < text_.size() && text_[i + 1] != '\n' ? 2 : 1;
    }
    return text_.size();
  }

  // A quoted or bare key and its colon; none, with nothing taken, when no
  // key stands here.
  std::optional<std::string> key() {
    const size_t start = at_;
    std::optional<std::string> name;
    if (peek() == '"') {
      at_ = quotedEnd(start);
      if (auto text = decoded(text_.substr(start, at_ - start)); text && text->stringValue())
        name = *text->stringValue();
    } else if (isLetter(peek())) {
      while (!atEnd() && isBareKeyChar(peek())) ++at_;
      name = std::string(text_.substr(start, at_ - start));
    }
    skipSpace();
    if (!name || peek() != ':') {
      at_ = start;
      return std::nullopt;
    }
    ++at_;
    return name;
  }

  // Text where a key belongs: passed over up to the next comma or line.
  void passOver() {
    noteUnread(at_);
    size_t i = at_;
    while (i < text_.size() && text_[i] != ',' && text_[i] != '\n') i = text_[i] == '"' ? quotedEnd(i) : i + 1;
    at_ = std::max(i, at_ + 1);
  }

  void member(std::string name, size_t keyAt) {
    skipSpace();
    const size_t from = at_;
    const char c = peek();
    std::optional<CodexJSON> value;
    if (atEnd() || c == ',' || c == '}' || c == ']') {
      // No value at all: the next member, if any, is read as it stands.
    } else if (c == '"') {
      at_ = quotedEnd(from);
      const size_t end = at_;
      skipSpace();
      // A text followed by a colon is the next member's key.
      if (peek() == ':') at_ = from;
      else value = decoded(text_.substr(from, end - from));
    } else if (c == '{' || c == '[') {
      at_ = nestedEnd(from, keyAt);
      value = decoded(text_.substr(from, at_ - from));
    } else {
      while (!atEnd() && !endsScalar(peek())) ++at_;
      value = decoded(text_.substr(from, at_ - from));
    }
    keep(std::move(name), std::move(value));
  }

  static bool endsScalar(char c) {
    return c == ',' || c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || isSpace(c);
  }

  // The end of the object or list opening at `from`, texts skipped whole. A
  // closing bracket also closes what was left open inside it. When its key
  // begins a line, the value ends at the latest before the next line that
  // begins a member as far left as that key: a missing bracket then loses
  // only this value. Brackets that went astray in a way that may have
  // swallowed other members (one never closed, a member inside a list) are
  // noted as unread.
  size_t nestedEnd(size_t from, size_t keyAt) {
    const std::optional<size_t> indent = keyIndent(keyAt);
    std::vector<char> open;
    size_t openObjects = 0, openLists = 0;
    bool astray = false;
    size_t i = from;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"') {
        i = quotedEnd(i);
        continue;
      }
      if (c == '\n' && indent && beginsMemberAsFarLeft(i + 1, *indent)) break;
      if (c == '{' || c == '[') {
        open.push_back(c);
        ++(c == '{' ? openObjects : openLists);
      } else if (c == ':' && !open.empty() && open.back() == '[') {
        astray = true;
      } else if ((c == '}' && openObjects) || (c == ']' && openLists)) {
        const char opener = c == '}' ? '{' : '[';
        for (char closed = 0; closed != opener; open.pop_back()) {
          closed = open.back();
          --(closed == '{' ? openObjects : openLists);
        }
        if (open.empty()) {
          if (astray) noteUnread(from);
          return i + 1;
        }
      }
      ++i;
    }
    if (astray || i == text_.size()) noteUnread(from);
    return i;
  }

  // How far right a key stands that begins its line (after nothing but
  // spaces and the object's own opening brace); none for a key that follows
  // something else on its line.
  std::optional<size_t> keyIndent(size_t keyAt) const {
    const size_t start = lineStartOf(keyAt);
    size_t i = start;
    while (i < keyAt && (isSpace(text_[i]) || i == objectAt_)) ++i;
    if (i != keyAt) return std::nullopt;
    return keyAt - start;
  }

  // The line from `start` begins a member (a key) or the object's closing
  // brace no further right than `indent`.
  bool beginsMemberAsFarLeft(size_t start, size_t indent) const {
    size_t i = start;
    while (i < text_.size() && i - start <= indent && text_[i] != '\n' && isSpace(text_[i])) ++i;
    if (i >= text_.size() || i - start > indent) return false;
    const char c = text_[i];
    return c == '"' || isLetter(c) || (c == '}' && i - start < indent);
  }

  void keep(std::string name, std::optional<CodexJSON> value) {
    auto& r = result_;
    if (!seen_.insert(name).second && std::find(r.repeated.begin(), r.repeated.end(), name) == r.repeated.end())
      r.repeated.push_back(name);
    const auto listed = std::find(r.unreadable.begin(), r.unreadable.end(), name);
    if (value) {
      if (listed != r.unreadable.end()) r.unreadable.erase(listed);
      r.values[std::move(name)] = std::move(*value);
    } else if (listed == r.unreadable.end() && !r.values.contains(name)) {
      r.unreadable.push_back(std::move(name));
    }
  }

  void noteUnread(size_t offset) {
    const int line = lineOf(offset);
    if (result_.unreadLines.empty() || result_.unreadLines.back() < line) result_.unreadLines.push_back(line);
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<size_t> lineStarts_;
  size_t objectAt_ = 0;  // the object's opening brace
  size_t lastVisible_ = 0;
  std::set<std::string> seen_;
  PreferencesSalvage result_;
};

}  // namespace

std::optional<PreferencesSalvage> PreferencesSalvage::read(std::string_view text) {
  std::optional<PreferencesSalvage> salvage = Reader(text).read();
  if (!salvage) return salvage;
  try {
    const nlohmann::json whole = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The byte the reader stopped at, counted from 1.
    const std::string_view before = text.substr(0, std::min(text.size(), error.byte > 0 ? error.byte - 1 : 0));
    salvage->mistakeLine = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  } catch (const nlohmann::json::exception&) {
  }
  return salvage;
}
