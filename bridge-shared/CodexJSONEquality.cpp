// Equality lives apart from decoding and encoding: it is the only part that
// needs ICU, and the helper, which never compares values, must not load ICU
// at every start.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "CodexJSON.h"

namespace {

bool isASCII(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Canonical equivalence: equal bytes are equal; otherwise two texts can only
// still be equivalent when one of them holds non-ASCII characters.
bool canonicallyEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (isASCII(a) && isASCII(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString ua = nfd->normalize(icu::UnicodeString::fromUTF8(a), status);
  icu::UnicodeString ub = nfd->normalize(icu::UnicodeString::fromUTF8(b), status);
  return U_SUCCESS(status) && ua == ub;
}

}  // namespace

bool operator==(const CodexJSON& a, const CodexJSON& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case CodexJSON::Kind::null: return true;
    case CodexJSON::Kind::boolean: return *a.boolValue() == *b.boolValue();
    case CodexJSON::Kind::number: return *a.numberValue() == *b.numberValue();
    case CodexJSON::Kind::string: return canonicallyEqual(*a.stringValue(), *b.stringValue());
    case CodexJSON::Kind::array: return *a.arrayValue() == *b.arrayValue();
    case CodexJSON::Kind::object: return *a.objectValue() == *b.objectValue();
  }
  return false;
}
