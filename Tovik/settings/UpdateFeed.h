#pragma once
// The signed update feed: one small JSON document announcing the newest
// version, and a detached Ed25519 signature over its exact bytes. Only a feed
// whose signature verifies under the key the running copy carries, and whose
// every field passes the checks, becomes an UpdateFeed. Pure computations;
// any thread.

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

class UserDefaults;

// Where the feed lies and the key that signs it (padded base64 of the raw
// 32-byte key, kept as text and decoded at each verification).
struct UpdateConfig {
  QUrl feedURL;
  std::string publicKey;

  bool operator==(const UpdateConfig&) const = default;

  // From the bundle's information and the user's override of the feed
  // address; none when either is missing or unusable: updates are then off.
  static std::optional<UpdateConfig> from(const nlohmann::json& info, const UserDefaults& defaults);
};

struct UpdateFeed {
  struct Zip {
    QUrl url;
    std::int64_t size = 0;
    std::string sha256;
    bool operator==(const Zip&) const = default;
  };

  enum class Problem { badSignature, unreadable, insecureLink, badNotes, badSize, badChecksum };

  // A version of the system the update must run on; on Linux the C
  // library's, since that decides whether new binaries start.
  struct SystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
  };

  using Result = std::variant<UpdateFeed, Problem>;

  std::string version;
  std::int64_t build = 0;
  std::string minimumSystemVersion;
  Zip zip;
  std::vector<std::string> notes;
  QUrl changelog;

  bool operator==(const UpdateFeed&) const = default;

  // Whether Tovik may fetch the link: https to any host, or plain http to
  // the loopback address 127.0.0.1 only.
  static bool isAllowedLink(const QUrl& link);
  // The feed document's checks, in order; never badSignature.
  static Result parse(std::string_view bytes);
  // The signature over the exact bytes first, then the checks.
  static Result verify(std::string_view feedBytes, std::string_view signatureBytes, const UpdateConfig& config);

  // Whether the update may be installed on that system.
  bool runs(SystemVersion system) const;
  // The running system's C library version ("2.36" is 2.36.0).
  static SystemVersion currentSystem();
};

// The address of the signature document: ".sig" after the feed's last path
// component.
QUrl signatureURL(const QUrl& feedURL);
