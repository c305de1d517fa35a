#include "CodexText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>
#include <memory>

namespace CodexText {

namespace {

// One character-boundary iterator per thread: creating one costs far more
// than walking a short text with it.
icu::BreakIterator* characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) created.reset();
    return created;
  }();
  return breaks.get();
}

// Walks the character boundaries of `utf8`, calling `visit(byteOffset)` at the
// end of each character until it returns false. Returns the number of
// characters visited. Without ICU's break data every scalar is a character.
template <typename Visit>
size_t walkCharacters(std::string_view utf8, Visit visit) {
  size_t count = 0;
  icu::BreakIterator* breaks = characterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  if (breaks != nullptr) {
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_SUCCESS(status)) breaks->setText(&text, status);
  }
  if (breaks != nullptr && U_SUCCESS(status)) {
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
      ++count;
      if (!visit(static_cast<size_t>(end))) break;
    }
    // The iterator keeps a shallow view of the bytes; it is never read again
    // before the next setText replaces it.
  } else {
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(utf8.size());
    while (offset < length) {
      UChar32 c;
      U8_NEXT(utf8.data(), offset, length, c);
      (void)c;
      ++count;
      if (!visit(static_cast<size_t>(offset))) break;
    }
  }
  utext_close(&text);
  return count;
}

}  // namespace

size_t characterCount(std::string_view utf8) {
  return walkCharacters(utf8, [](size_t) { return true; });
}

bool fitsCharacters(std::string_view utf8, size_t characters) {
  // A character takes at least one byte.
  if (utf8.size() <= characters) return true;
  return walkCharacters(utf8, [&, seen = size_t{0}](size_t) mutable { return ++seen <= characters; }) <= characters;
}

std::string prefix(std::string_view utf8, size_t characters) {
  if (utf8.size() <= characters) return std::string(utf8);
  if (characters == 0) return {};
  size_t end = utf8.size();
  size_t seen = 0;
  walkCharacters(utf8, [&](size_t offset) {
    if (++seen < characters) return true;
    end = offset;
    return false;
  });
  return std::string(utf8.substr(0, end));
}

bool isBlank(std::string_view utf8) {
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return false;  // ICU offsets are 32-bit
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(utf8.size());
  while (offset < length) {
    UChar32 c;
    U8_NEXT(utf8.data(), offset, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool hasControlCharacter(std::string_view utf8) {
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(utf8.size());
  while (offset < length) {
    UChar32 c;
    U8_NEXT(utf8.data(), offset, length, c);
    if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0) return true;
  }
  return false;
}

bool isIdentifier(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > 128) return false;
  constexpr uint32_t alphanumeric = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(utf8.size());
  while (offset < length) {
    UChar32 c;
    U8_NEXT(utf8.data(), offset, length, c);
    if (c < 0) return false;
    if (c == '_' || c == '.' || c == ':' || c == '-') continue;
    if ((U_GET_GC_MASK(c) & alphanumeric) == 0) return false;
  }
  return true;
}

}  // namespace CodexText
