#include "BoundedText.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace BoundedText {

namespace {

// Falls back to code-point boundaries when ICU cannot help: never splits a
// UTF-8 sequence, may split a combining sequence.
size_t codePointBoundary(std::string_view text, size_t limit) {
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::string bounded(std::string_view text, long bytes) {
  if (bytes <= 0) return {};
  const size_t limit = static_cast<size_t>(bytes);
  if (text.size() <= limit) return std::string(text);

  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  size_t end = 0;
  if (U_SUCCESS(status) && it) {
    it->setText(ut, status);
    // With UTF-8 text the iterator's positions are byte offsets.
    int32_t boundary = U_SUCCESS(status) ? it->preceding(static_cast<int32_t>(limit) + 1) : -1;
    end = boundary == icu::BreakIterator::DONE || boundary < 0 ? 0 : static_cast<size_t>(boundary);
  } else {
    end = codePointBoundary(text, limit);
  }
  if (ut) utext_close(ut);
  return std::string(text.substr(0, end));
}

}  // namespace BoundedText
