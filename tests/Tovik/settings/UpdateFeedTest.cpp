// The update feed's checks, its signature (also made by openssl as an
// independent signer), the configuration and the system-version test.

#include <gtest/gtest.h>

#include <TovikPairing/Base64.h>

#include "ProcessTestSupport.h"
#include "UpdateCrypto.h"
#include "UpdateFeed.h"
#include "UserDefaults.h"

namespace {

using nlohmann::json;
using Problem = UpdateFeed::Problem;

// A feed that passes every check. Each case changes it in one place, so the reported problem can
// only come from that change.
json validFeed() {
  return {{"version", "1.4"},
          {"build", 42},
          {"minimumSystemVersion", "2.31"},
          {"zip", {{"url", "https://updates.example.org/Tovik-1.4.zip"}, {"size", 1000}, {"sha256", std::string(64, 'a')}}},
          {"notes", {"Faster island", "Fewer crashes"}},
          {"changelog", "https://updates.example.org/changelog.html"}};
}

// Nothing means the feed was accepted, so accepted and refused feeds fit in one table.
std::optional<Problem> problemOf(const UpdateFeed::Result& result) {
  if (auto* problem = std::get_if<Problem>(&result)) return *problem;
  return std::nullopt;
}

TEST(UpdateFeed, AValidFeedBecomesItsValue) {
  auto result = UpdateFeed::parse(validFeed().dump());
  ASSERT_TRUE(std::holds_alternative<UpdateFeed>(result));
  const auto& feed = std::get<UpdateFeed>(result);
  EXPECT_EQ(feed.version, "1.4");
  EXPECT_EQ(feed.build, 42);
  EXPECT_EQ(feed.zip.url, QUrl("https://updates.example.org/Tovik-1.4.zip"));
  EXPECT_EQ(feed.zip.size, 1000);
  // The notes keep the order they have in the feed.
  EXPECT_EQ(feed.notes, (std::vector<std::string>{"Faster island", "Fewer crashes"}));
  EXPECT_EQ(feed.changelog, QUrl("https://updates.example.org/changelog.html"));
}

TEST(UpdateFeed, EachCheckReportsItsProblemInOrder) {
  struct Case {
    const char* name;
    // Edits a fresh copy of the valid feed, so cases do not affect each other.
    std::function<void(json&)> change;
    std::optional<Problem> expected;
  };
  // Fields that are missing, of the wrong type or malformed make the feed unreadable; links,
  // notes, size and digest have problems of their own. Limits are tested on both sides: one to
  // four notes, up to 40 characters each, and an archive of 1 to 200 x 1024 x 1024 = 209,715,200
  // bytes. The build must be positive and fit a signed 64-bit number, which 18446744073709551615
  // does not. Versions have at most four numbers, and unknown keys are ignored.
  const Case cases[] = {
      {"not JSON", [](json& f) { f = "{"; }, Problem::unreadable},
      {"missing changelog", [](json& f) { f.erase("changelog"); }, Problem::unreadable},
      {"build as text", [](json& f) { f["build"] = "42"; }, Problem::unreadable},
      {"build as fraction", [](json& f) { f["build"] = 42.5; }, Problem::unreadable},
      {"build beyond 64 bits", [](json& f) { f["build"] = 18446744073709551615ull; }, Problem::unreadable},
      {"size as text", [](json& f) { f["zip"]["size"] = "1000"; }, Problem::unreadable},
      {"a note not text", [](json& f) { f["notes"] = {"ok", 3}; }, Problem::unreadable},
      {"loopback http", [](json& f) {
         // Plain http is accepted for the numeric loopback address, with or without a port. The
         // next case shows that the name localhost is not treated the same.
         f["zip"]["url"] = "http://127.0.0.1:8080/a.zip";
         f["changelog"] = "http://127.0.0.1/c.html";
       }, std::nullopt},
      {"localhost http", [](json& f) { f["zip"]["url"] = "http://localhost/a.zip"; }, Problem::insecureLink},
      {"other http host", [](json& f) { f["changelog"] = "http://example.org/c"; }, Problem::insecureLink},
      {"file link", [](json& f) { f["zip"]["url"] = "file:///tmp/a.zip"; }, Problem::insecureLink},
      {"https without host", [](json& f) { f["zip"]["url"] = "https:///a.zip"; }, Problem::insecureLink},
      {"links before notes", [](json& f) {
         // Both the link and the number of notes are wrong. The link must be reported, which fixes
         // the order of the two checks.
         f["zip"]["url"] = "ftp://x/a.zip";
         f["notes"] = {"1", "2", "3", "4", "5"};
       }, Problem::insecureLink},
      {"no notes", [](json& f) { f["notes"] = json::array(); }, Problem::badNotes},
      {"five notes", [](json& f) { f["notes"] = {"1", "2", "3", "4", "5"}; }, Problem::badNotes},
      {"four notes", [](json& f) { f["notes"] = {"1", "2", "3", "4"}; }, std::nullopt},
      {"40 characters", [](json& f) { f["notes"] = {std::string(40, 'x')}; }, std::nullopt},
      {"41 characters", [](json& f) { f["notes"] = {std::string(41, 'x')}; }, Problem::badNotes},
      {"40 accented letters", [](json& f) {
         // Each letter is an e followed by a combining accent: 3 bytes and 2 code points but one
         // visible character. The note has 120 bytes and still counts as 40, so the limit is on
         // visible characters.
         std::string note;
         for (int i = 0; i < 40; ++i) note += "e\xCC\x81";
         f["notes"] = {note};
       }, std::nullopt},
      {"spaces only", [](json& f) { f["notes"] = {"   "}; }, Problem::badNotes},
      {"line feed", [](json& f) { f["notes"] = {"New\n"}; }, Problem::badNotes},
      {"format character", [](json& f) { f["notes"] = {"a\u200Bb"}; }, Problem::badNotes},
      {"size 0", [](json& f) { f["zip"]["size"] = 0; }, Problem::badSize},
      {"size 200 MiB", [](json& f) { f["zip"]["size"] = 209715200; }, std::nullopt},
      {"size over 200 MiB", [](json& f) { f["zip"]["size"] = 209715201; }, Problem::badSize},
      {"upper-case digest", [](json& f) { f["zip"]["sha256"] = std::string(64, 'A'); }, Problem::badChecksum},
      {"63 digits", [](json& f) { f["zip"]["sha256"] = std::string(63, 'a'); }, Problem::badChecksum},
      {"65 digits", [](json& f) { f["zip"]["sha256"] = std::string(65, 'a'); }, Problem::badChecksum},
      {"build 0", [](json& f) { f["build"] = 0; }, Problem::unreadable},
      {"five version numbers", [](json& f) { f["version"] = "1.2.3.4.5"; }, Problem::unreadable},
      {"four version numbers", [](json& f) { f["version"] = "1.2.3.4"; }, std::nullopt},
      {"leading v", [](json& f) { f["version"] = "v1.4"; }, Problem::unreadable},
      {"two dots", [](json& f) { f["version"] = "1..4"; }, Problem::unreadable},
      {"empty version", [](json& f) { f["version"] = ""; }, Problem::unreadable},
      {"bad minimum", [](json& f) { f["minimumSystemVersion"] = "2.31."; }, Problem::unreadable},
      {"unknown keys", [](json& f) { f["extra"] = {1, 2}; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = validFeed();
    c.change(feed);
    // The "not JSON" case replaces the feed with a string, whose raw text is used. dump() would
    // put quotes around it and so make valid JSON of it.
    auto bytes = feed.is_string() ? feed.get<std::string>() : feed.dump();
    EXPECT_EQ(problemOf(UpdateFeed::parse(bytes)), c.expected);
  }
}

// A note of spaces only is refused, but spaces around real text are kept as they are and not cut
// off.
TEST(UpdateFeed, NotesAreKeptUntrimmed) {
  auto feed = validFeed();
  feed["notes"] = {" leading space"};
  EXPECT_EQ(std::get<UpdateFeed>(UpdateFeed::parse(feed.dump())).notes.front(), " leading space");
}

// The members are initialised in the order they stand: config needs the key, and the signature
// needs both the key and the bytes. Moving one up would read a member that does not exist yet.
struct SignedFeed : ::testing::Test {
  UpdateCrypto::SigningKey key = UpdateCrypto::SigningKey::generate();
  UpdateConfig config{QUrl("https://updates.example.org/feed.json"), TovikPairing::base64Encode(key.publicKey())};
  // Indented, so that the compact dump() of the same feed gives different bytes with equal values.
  std::string bytes = validFeed().dump(2);
  std::string signature = TovikPairing::base64Encode(key.sign(bytes));
};

// White space around the signature is dropped, as a text file may well end in a line feed, but
// none is accepted inside it. The feed gets no such leniency: one extra space, or the same values
// laid out differently, breaks the signature.
TEST_F(SignedFeed, TheSignatureCoversTheExactBytesAndIsStrictBase64) {
  struct Case {
    const char* name;
    std::string feed;
    std::string signature;
    std::optional<Problem> expected;
  };
  auto otherKey = UpdateCrypto::SigningKey::generate();
  auto broken = signature;
  // The line break stands within the Base64 text, where trimming the ends cannot remove it.
  broken.insert(20, "\n");
  // An Ed25519 signature has 64 bytes, which Base64 writes as 88 characters ending in two padding
  // signs. The unpadded case cuts these off, and the strict decoder must refuse the remaining 86.
  const Case cases[] = {
      {"as signed", bytes, signature, std::nullopt},
      {"line feed after", bytes, signature + "\n", std::nullopt},
      {"spaces around", bytes, "  " + signature + " \r\n", std::nullopt},
      {"line break inside", bytes, broken, Problem::badSignature},
      {"other white space", validFeed().dump(), signature, Problem::badSignature},
      {"one byte more", bytes + " ", signature, Problem::badSignature},
      {"another key", bytes, TovikPairing::base64Encode(otherKey.sign(bytes)), Problem::badSignature},
      {"invalid UTF-8", bytes, signature + "\xff", Problem::badSignature},
      {"unpadded", bytes, signature.substr(0, signature.size() - 2), Problem::badSignature},
      {"empty", bytes, "", Problem::badSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(problemOf(UpdateFeed::verify(c.feed, c.signature, config)), c.expected);
  }
  UpdateConfig shortKey = config;
  // An Ed25519 public key has 32 bytes. A shorter one must end in the ordinary signature problem,
  // not in an exception.
  shortKey.publicKey = TovikPairing::base64Encode(std::string(31, 'k'));
  EXPECT_EQ(problemOf(UpdateFeed::verify(bytes, signature, shortKey)), Problem::badSignature);
}

// Signs with another implementation, so a mistake shared by this code's own signing and verifying
// would show.
TEST_F(SignedFeed, AFeedSignedByOpensslVerifies) {
  ProcessTestSupport::TempDir dir;
  ProcessTestSupport::writeFile(dir.path() / "key.pem", key.pem());
  ProcessTestSupport::writeFile(dir.path() / "feed.json", bytes);
  int status = -1;
  // -rawin hands openssl the message itself and not a digest of it, as Ed25519 needs. The output
  // is the raw signature, which is turned into Base64 below.
  ProcessTestSupport::shell("openssl pkeyutl -sign -rawin -inkey '" + (dir.path() / "key.pem").string() + "' -in '" +
                                (dir.path() / "feed.json").string() + "' -out '" + (dir.path() / "feed.sig").string() + "' 2>&1",
                            &status);
  // Not every openssl can do this, so the test is skipped there and not failed.
  if (status != 0) GTEST_SKIP() << "openssl cannot sign Ed25519 here";
  auto independent = TovikPairing::base64Encode(ProcessTestSupport::readFile(dir.path() / "feed.sig"));
  EXPECT_EQ(problemOf(UpdateFeed::verify(bytes, independent + "\n", config)), std::nullopt);
  auto signedFeed = std::get<UpdateFeed>(UpdateFeed::verify(bytes, independent, config));
  EXPECT_EQ(signedFeed.version, "1.4");
}

// A configuration exists only with an acceptable address and a key of exactly 32 bytes. An
// insecure override gives no configuration at all; it does not fall back to the bundle's address.
// The key is stricter than a signature: even a line feed at its end is refused.
TEST(UpdateConfig, ComesFromTheBundleAndTheOverrideOrNotAtAll) {
  const std::string key = TovikPairing::base64Encode(std::string(32, 'k'));
  struct Case {
    const char* name;
    json info;
    std::optional<std::string> override_;
    // The address expected in the result; without one, no configuration may come out.
    std::optional<std::string> feedURL;
  };
  const json bundle = {{"TovikUpdateFeedURL", "https://updates.example.org/feed.json"}, {"TovikUpdatePublicKey", key}};
  // Returns a copy of the good bundle with one field replaced, or removed when the value is null.
  auto with = [&](const char* field, json value) {
    auto info = bundle;
    if (value.is_null())
      info.erase(field);
    else
      info[field] = value;
    return info;
  };
  const Case cases[] = {
      {"from the bundle", bundle, std::nullopt, "https://updates.example.org/feed.json"},
      {"empty override ignored", bundle, "", "https://updates.example.org/feed.json"},
      {"loopback override", bundle, "http://127.0.0.1:9000/feed.json", "http://127.0.0.1:9000/feed.json"},
      {"override to plain http", bundle, "http://example.org/feed.json", std::nullopt},
      {"override to localhost http", bundle, "http://localhost:9000/feed.json", std::nullopt},
      {"no address", with("TovikUpdateFeedURL", nullptr), std::nullopt, std::nullopt},
      {"address not text", with("TovikUpdateFeedURL", 5), std::nullopt, std::nullopt},
      {"no key", with("TovikUpdatePublicKey", nullptr), std::nullopt, std::nullopt},
      {"31-byte key", with("TovikUpdatePublicKey", TovikPairing::base64Encode(std::string(31, 'k'))), std::nullopt, std::nullopt},
      {"33-byte key", with("TovikUpdatePublicKey", TovikPairing::base64Encode(std::string(33, 'k'))), std::nullopt, std::nullopt},
      {"key with line feed", with("TovikUpdatePublicKey", key + "\n"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryUserDefaults defaults;
    if (c.override_) defaults.set("TovikUpdateFeedURLOverride", CodexJSON(*c.override_));
    auto config = UpdateConfig::from(c.info, defaults);
    // Has to stop the test on a mismatch, because the lines below read c.feedURL whenever a
    // configuration exists.
    ASSERT_EQ(config.has_value(), c.feedURL.has_value());
    if (config) {
      EXPECT_EQ(config->feedURL, QUrl(QString::fromStdString(*c.feedURL)));
      EXPECT_EQ(config->publicKey, key);
    }
  }
}

TEST(UpdateFeed, RunsFromItsMinimumSystemVersionOn) {
  struct Case {
    const char* minimum;
    UpdateFeed::SystemVersion system;
    bool runs;
  };
  const Case cases[] = {
      {"15", {15, 0, 0}, true},   {"15.1", {15, 0, 9}, false}, {"15.1", {15, 1, 0}, true},
      {"15.1", {16, 0, 0}, true}, {"14.7.1", {15, 0, 0}, true}, {"15.0.0.9", {15, 0, 0}, true},
      {"2.36", {2, 36, 0}, true}, {"2.37", {2, 36, 5}, false},  {"", {99, 0, 0}, false},
  };
  for (const auto& c : cases) {
    UpdateFeed feed;
    feed.minimumSystemVersion = c.minimum;
    EXPECT_EQ(feed.runs(c.system), c.runs) << c.minimum;
  }
  auto current = UpdateFeed::currentSystem();
  // The real version depends on the machine running the test, so only a lower limit can be
  // checked.
  EXPECT_GE(current.major, 2);
}

TEST(UpdateFeed, TheSignatureLiesBesideTheFeed) {
  // The ending is added to the path and the query stays behind it. Appending to the whole address
  // would give feed.json?x=1.sig, which still names the feed.
  EXPECT_EQ(signatureURL(QUrl("https://x.org/a/feed.json?x=1")), QUrl("https://x.org/a/feed.json.sig?x=1"));
}

}  // namespace
