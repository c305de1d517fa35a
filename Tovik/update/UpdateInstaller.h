#pragma once
// The file side of installing an update: unpack the verified archive beside
// the installed bundle, prove it is this app in the offered version signed by
// the same key, and swap it into place. No state of its own; every operation
// reports exactly one failure and leaves the installed bundle untouched
// (except a failed swap, which puts the old tree back where it can).
//
// The archive holds one folder, "Tovik", which is the bundle (an install
// prefix). The self-updating place is `~/.local/opt/Tovik`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "UserFacingError.h"

namespace UpdateInstaller {

enum class Failure { download, size, checksum, unzip, notTovik, wrongVersion, signature, replace };

// The sentence the update page shows for the failure.
std::string_view text(Failure failure);

class Error : public UserFacingError {
 public:
  explicit Error(Failure failure) : UserFacingError(std::string(text(failure))), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

// The name of the one folder an update archive holds.
inline constexpr std::string_view bundleName = "Tovik";
// The staging folders `prepare` makes beside the installed bundle:
// ".tovik-staging-" and six letters or digits.
inline constexpr std::string_view stagingPrefix = ".tovik-staging-";
inline constexpr size_t stagingRandomLength = 6;
bool isStagingName(std::string_view name);
// Removes the staging folders in `folder` that an update killed while
// unpacking or swapping left behind; those of a running update stay.
void removeLeftovers(const std::filesystem::path& folder);
// Where staging folders may be: the self-updating place `home/.local/opt`
// and the folder of the running bundle (when known and different).
std::vector<std::filesystem::path> stagingFolders(const std::filesystem::path& bundle,
                                                  const std::filesystem::path& home);

// Unpacks the zip archive into `destination` (an existing, empty folder) and
// returns the single "Tovik" folder. Entries that break the archive rules
// (UpdateArchiveRules.h: names that climb out of the folder or are absolute,
// devices, FIFOs, sockets, hard links, too many entries or bytes) are refused
// (`unzip`), as is anything libarchive cannot read;
// owners are never restored and set-user and set-group bits are dropped.
// Anything but exactly one real folder named "Tovik" is `notTovik`.
std::filesystem::path unzip(const std::filesystem::path& archive, const std::filesystem::path& destination);

// The bundle's identifier, version and build against the offered ones.
void checkBundle(const std::filesystem::path& bundle, std::string_view version, std::int64_t build);

// The bundle's manifest must be signed by `publicKey` (padded base64 of the
// raw Ed25519 key the running copy carries) and match the tree exactly; an
// empty key (a build without one) never verifies.
void checkSignature(const std::filesystem::path& bundle, std::string_view publicKey);

// Unpacks and checks the archive in a new staging folder beside `installed`
// (so the swap stays on one file system) and returns the staged bundle. On
// any failure the staging folder is removed. The folder is held as in use
// until `replace` ends.
std::filesystem::path prepare(const std::filesystem::path& archive, std::string_view version, std::int64_t build,
                              const std::filesystem::path& installed, std::string_view publicKey);

// Whether the bundle may replace itself: its real path lies under
// `home/.local/opt/`, and it and its parent folder are writable. A copy
// installed by a package (under /usr) never updates itself.
bool canInstall(const std::filesystem::path& bundle, const std::filesystem::path& home);

// Swaps the staged bundle into the installed bundle's place and removes the
// old tree and the staging folder, whatever the outcome.
void replace(const std::filesystem::path& installed, const std::filesystem::path& staged);

}  // namespace UpdateInstaller
