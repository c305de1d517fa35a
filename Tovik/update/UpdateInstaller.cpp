/*
 * Stages an update in a new folder next to the installed bundle, checks it there, and then
 * exchanges the two trees. `prepare` locks the folder, unpacks into it and returns the staged
 * bundle's path. `replace` has to be given that same path, because it takes the path's parent to
 * be the staging folder and deletes it. Between the two calls the folder's descriptor stays in
 * `held`, which is guarded by its mutex.
 */
#include "UpdateInstaller.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include "BundleInfo.h"
#include "Leftovers.h"
#include "UpdateManifest.h"
#include "VersionText.h"

namespace fs = std::filesystem;

namespace UpdateInstaller {

namespace {

// The staging folders this process works in, each held under its lock from
// `prepare` until `replace` or a failure ends it, so that another Tovik's
// start-up leaves them alone.
std::mutex heldMutex;
std::map<fs::path, UniqueFd> held;

// Takes over the descriptor. The key is the path as spelled, so `release` must be given the same
// spelling to find the entry.
void hold(const fs::path& folder, UniqueFd fd) {
  std::lock_guard lock(heldMutex);
  held[folder] = std::move(fd);
}

void release(const fs::path& folder) {
  std::lock_guard lock(heldMutex);
  held.erase(folder);
}

std::string stagingName() {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own generator once, so making names needs no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  // Both bounds are inclusive: 62 characters give the indexes 0 to 61, hence the `- 1`.
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::string name(stagingPrefix);
  for (size_t i = 0; i < stagingRandomLength; ++i) name += letters[pick(random)];
  return name;
}

fs::path makeStagingFolder(const fs::path& installed) {
  const fs::path parent = installed.parent_path();
  const UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string name;
  UniqueFd staging = parentFd.valid() ? Leftovers::makeFolder(parentFd.get(), stagingName, &name) : UniqueFd();
  // A parent folder that cannot be opened and a staging folder that cannot be made both end here,
  // under the same failure.
  if (!staging.valid()) throw Error(Failure::unzip);
  hold(parent / name, std::move(staging));
  return parent / name;
}

// Removes the staging folder, then lets its lock go.
void removeStaging(const fs::path& folder) {
  std::error_code ignored;
  // The lock is still held while the tree is deleted, so another process's clean-up does not take
  // it for stale. An error is ignored so that the release below runs even when files stay behind.
  fs::remove_all(folder, ignored);
  release(folder);
}

// Exchanges the two trees in one step; where the file system refuses the
// exchange, moves the old tree aside and the new one in, and back on failure.
bool swapIntoPlace(const fs::path& installed, const fs::path& staged) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Only these codes mean that the exchange itself is unsupported. After any other error nothing
  // has moved, and two plain renames are not tried.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // The old tree is parked inside the staging folder, so deleting that folder after a successful
  // swap deletes the old tree too.
  auto aside = staged.parent_path() / "previous";
  if (::rename(installed.c_str(), aside.c_str()) != 0) return false;
  if (::rename(staged.c_str(), installed.c_str()) == 0) return true;
  ::rename(aside.c_str(), installed.c_str());
  return false;
}

}  // namespace

std::string_view text(Failure failure) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // new one. The return after the switch serves only values outside the enumeration.
  switch (failure) {
    case Failure::download:
      return "The download didn't finish. Check your connection and try again.";
    case Failure::size:
    case Failure::checksum:
      return "The download didn't match. Try again.";
    case Failure::unzip:
      return "The update couldn't be opened.";
    case Failure::notTovik:
    case Failure::wrongVersion:
      return "The download wasn't the expected Tovik.";
    case Failure::signature:
      return "The update isn't signed like this Tovik, so it wasn't installed.";
    case Failure::replace:
      return "Tovik couldn't replace itself. Download it from the website instead.";
  }
  return "The download didn't finish. Check your connection and try again.";
}

void checkBundle(const fs::path& bundle, std::string_view version, std::int64_t build) {
  auto info = BundleInfo::read(bundle);
  // An absent identifier compares unequal to the expected one, so it is refused in the same way as
  // a foreign one.
  if (!info || BundleInfo::text(*info, BundleInfo::identifierKey) != BundleInfo::identifier)
    throw Error(Failure::notTovik);
  if (BundleInfo::text(*info, BundleInfo::versionKey) != version) throw Error(Failure::wrongVersion);
  auto buildText = BundleInfo::text(*info, BundleInfo::buildKey);
  // The build is compared as a number: "042" matches 42, while text that is not a number gives no
  // value and never matches.
  if (!buildText || VersionText::decimal(*buildText) != build) throw Error(Failure::wrongVersion);
}

void checkSignature(const fs::path& bundle, std::string_view publicKey) {
  if (publicKey.empty() || !UpdateManifest::verify(bundle, publicKey)) throw Error(Failure::signature);
}

fs::path prepare(const fs::path& archive, std::string_view version, std::int64_t build, const fs::path& installed,
                 std::string_view publicKey) {
  auto staging = makeStagingFolder(installed);
  try {
    auto staged = unzip(archive, staging);
    // Identity and version come before the signature, so a bundle that fails on several counts is
    // reported as the wrong app or version.
    checkBundle(staged, version, build);
    checkSignature(staged, publicKey);
    return staged;
  } catch (...) {
    // Catches every exception, not just `Error`, and rethrows it unchanged, so the caller still
    // sees the original failure.
    removeStaging(staging);
    throw;
  }
}

bool canInstall(const fs::path& bundle, const fs::path& home) {
  std::error_code error;
  auto real = fs::canonical(bundle, error);
  if (error) return false;
  // The bundle must exist for `canonical`, but `.local/opt` may not exist yet, which
  // `weakly_canonical` accepts.
  auto place = fs::weakly_canonical(home / ".local/opt", error);
  if (error) return false;
  auto relative = real.lexically_relative(place);
  // With home `/home/a`, a bundle at `/home/a/.local/opt/Tovik` gives "Tovik" and passes.
  // `/usr/lib/Tovik` gives a path that starts with "..", and `.local/opt` itself gives ".", so
  // both are refused.
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return false;
  return ::access(real.c_str(), W_OK) == 0 && ::access(real.parent_path().c_str(), W_OK) == 0;
}

void replace(const fs::path& installed, const fs::path& staged) {
  // The result is kept until the staging folder is gone; throwing at once would leave the folder
  // and its lock behind.
  bool swapped = swapIntoPlace(installed, staged);
  // After the exchange the staging folder holds the old tree: it goes too.
  removeStaging(staged.parent_path());
  if (!swapped) throw Error(Failure::replace);
}

bool isStagingName(std::string_view name) {
  return Leftovers::hasPattern(name, stagingPrefix, stagingRandomLength, Leftovers::isAlphanumeric);
}

void removeLeftovers(const fs::path& folder) {
  Leftovers::removeStale(folder, Leftovers::Kind::folder, isStagingName);
}

std::vector<fs::path> stagingFolders(const fs::path& bundle, const fs::path& home) {
  std::vector<fs::path> folders;
  if (!home.empty()) folders.push_back((home / ".local/opt").lexically_normal());
  if (!bundle.empty()) {
    fs::path normal = bundle.lexically_normal();
    // A trailing slash survives normalising: `/x/Tovik/` has no file name, so it is first cut to
    // `/x/Tovik`, whose parent is then `/x`.
    if (!normal.has_filename()) normal = normal.parent_path();
    const fs::path beside = normal.parent_path();
    if (folders.empty() || beside != folders.front()) folders.push_back(beside);
  }
  return folders;
}

}  // namespace UpdateInstaller
