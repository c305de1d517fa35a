/*
 * Turns the bundle's settings into an UpdateConfig and signed feed bytes into a checked
 * UpdateFeed. In verify the signature is tested over the bytes as received, and only then does
 * parse decode the JSON into a RawFeed, whose fields have the right types but unchecked values.
 * The value checks follow, and the first one that fails decides the Problem returned. Both the
 * feed address and the links inside the feed go through the same link rule. The functions share no
 * mutable state, so a result depends on the arguments and, for currentSystem, on the C library.
 */
#include "UpdateFeed.h"

#include <gnu/libc-version.h>

#include <QString>

#include <TovikPairing/Base64.h>


#include "BundleInfo.h"
#include "CodexText.h"
#include "StrictJSON.h"
#include "UpdateCrypto.h"
#include "UserDefaults.h"
#include "VersionText.h"

namespace {

constexpr std::string_view feedOverrideKey = "TovikUpdateFeedURLOverride";
constexpr size_t publicKeyLength = 32;
constexpr size_t largestNoteCount = 4;
constexpr size_t longestNote = 40;
constexpr std::int64_t largestArchive = 209'715'200;
constexpr size_t digestLength = 64;

using Problem = UpdateFeed::Problem;

std::optional<QUrl> link(std::string_view text) {
  // Strict mode makes a malformed address invalid instead of letting Qt repair it into a different
  // one.
  QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid() || !UpdateFeed::isAllowedLink(url)) return std::nullopt;
  return url;
}

bool isGoodNote(const std::string& note) {
  return !CodexText::isBlank(note) && CodexText::fitsCharacters(note, longestNote) && !CodexText::hasControlCharacter(note);
}

bool isLowerHexDigest(std::string_view text) {
  // Upper-case digits are refused because download compares this text directly with the digest it
  // computed.
  return text.size() == digestLength && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The raw document with the JSON types it must have; none when it is not so.
struct RawFeed {
  std::string version, minimumSystemVersion, url, sha256, changelog;
  std::int64_t build = 0, size = 0;
  std::vector<std::string> notes;
};

bool readString(const nlohmann::json& object, const char* key, std::string& out) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool readInteger(const nlohmann::json& object, const char* key, std::int64_t& out) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  // The JSON library keeps large positive numbers unsigned; 9223372036854775808 would turn
  // negative in the signed conversion below. A number written as 5.0 is a float and has already
  // been refused.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return false;
  out = found->get<std::int64_t>();
  return true;
}

bool readNotes(const nlohmann::json& object, std::vector<std::string>& out) {
  auto found = object.find("notes");
  if (found == object.end() || !found->is_array()) return false;
  for (const auto& note : *found) {
    if (!note.is_string()) return false;
    // Notes before a bad one stay in the output, which does no harm as decode drops the whole
    // RawFeed on false.
    out.push_back(note.get<std::string>());
  }
  return true;
}

std::optional<RawFeed> decode(std::string_view bytes) {
  auto document = StrictJSON::parseOrDiscarded(bytes);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  RawFeed raw;
  auto zip = document.find("zip");
  // The order matters: zip is compared with end() before it is dereferenced, and && stops at the
  // first miss.
  bool ok = readString(document, "version", raw.version) && readInteger(document, "build", raw.build) &&
            readString(document, "minimumSystemVersion", raw.minimumSystemVersion) && zip != document.end() &&
            zip->is_object() && readString(*zip, "url", raw.url) && readInteger(*zip, "size", raw.size) &&
            readString(*zip, "sha256", raw.sha256) && readNotes(document, raw.notes) &&
            readString(document, "changelog", raw.changelog);
  if (!ok) return std::nullopt;
  return raw;
}

}  // namespace

std::optional<UpdateConfig> UpdateConfig::from(const nlohmann::json& info, const UserDefaults& defaults) {
  std::optional<std::string> address;
  auto overrideValue = defaults.value(feedOverrideKey);
  // An empty override counts as none. A non-empty one wins even when it is unusable: there is no
  // falling back to the bundle's address, and the result is then no config.
  if (auto text = overrideValue.stringValue(); text && !text->empty())
    address = *text;
  else
    address = BundleInfo::text(info, BundleInfo::feedURLKey);
  if (!address) return std::nullopt;
  auto feedURL = link(*address);
  auto key = BundleInfo::text(info, BundleInfo::publicKeyKey);
  if (!feedURL || !key) return std::nullopt;
  // Decoded only to test the length; the config keeps the text, which verify passes on.
  auto decoded = TovikPairing::base64Decode(*key);
  if (!decoded || decoded->size() != publicKeyLength) return std::nullopt;
  return UpdateConfig{*feedURL, *key};
}

bool UpdateFeed::isAllowedLink(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return !url.host().isEmpty();
  // The host is compared as text, so the name localhost is refused even where it leads to the same
  // address.
  return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

UpdateFeed::Result UpdateFeed::parse(std::string_view bytes) {
  auto raw = decode(bytes);
  if (!raw) return Problem::unreadable;
  auto zipURL = link(raw->url);
  auto changelog = link(raw->changelog);
  if (!zipURL || !changelog) return Problem::insecureLink;
  if (raw->notes.empty() || raw->notes.size() > largestNoteCount) return Problem::badNotes;
  for (const auto& note : raw->notes)
    if (!isGoodNote(note)) return Problem::badNotes;
  // The lower bound also protects the percentage in the download, which divides by this size.
  if (raw->size < 1 || raw->size > largestArchive) return Problem::badSize;
  if (!isLowerHexDigest(raw->sha256)) return Problem::badChecksum;
  if (raw->build < 1 || !VersionText::isVersion(raw->version) ||
      !VersionText::isVersion(raw->minimumSystemVersion)) return Problem::unreadable;
  return UpdateFeed{raw->version,
                    raw->build,
                    raw->minimumSystemVersion,
                    Zip{*zipURL, raw->size, raw->sha256},
                    std::move(raw->notes),
                    *changelog};
}

UpdateFeed::Result UpdateFeed::verify(std::string_view feedBytes, std::string_view signatureBytes,
                                      const UpdateConfig& config) {
  // Invalid UTF-8 becomes the replacement character, which no base64 holds.
  auto signature = QString::fromUtf8(signatureBytes.data(), static_cast<qsizetype>(signatureBytes.size()))
                       .trimmed()
                       .toStdString();
  if (!UpdateCrypto::verifyEd25519Base64(config.publicKey, feedBytes, signature)) return Problem::badSignature;
  return parse(feedBytes);
}

bool UpdateFeed::runs(SystemVersion system) const {
  auto minimum = VersionText::numbers(minimumSystemVersion);
  if (minimum.empty()) return false;
  // Padding makes indexes 0 to 2 valid: "2.36" becomes 2, 36, 0. Tuples compare from the left, so
  // 2.36.0 and 2.40.1 pass while 2.35.9 fails. Numbers after the third are ignored.
  minimum.resize(std::max<size_t>(minimum.size(), 3), 0);
  return std::tuple(system.major, system.minor, system.patch) >= std::tuple(minimum[0], minimum[1], minimum[2]);
}

UpdateFeed::SystemVersion UpdateFeed::currentSystem() {
  auto numbers = VersionText::numbers(gnu_get_libc_version());
  // An empty list pads to 0.0.0, which is below every minimum except zero.
  numbers.resize(std::max<size_t>(numbers.size(), 3), 0);
  return {numbers[0], numbers[1], numbers[2]};
}

QUrl signatureURL(const QUrl& feedURL) {
  QUrl url = feedURL;
  // The path is taken and set again in encoded form, so escapes such as %2F survive. A query stays
  // behind the path: /feed.json?a=1 becomes /feed.json.sig?a=1.
  url.setPath(url.path(QUrl::FullyEncoded) + QLatin1String(".sig"), QUrl::StrictMode);
  return url;
}
