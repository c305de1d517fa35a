/*
 * Describes a bundle's tree as JSON and signs or checks that description. `describe` is the common
 * base: `sign` stores its text with a signature over those exact bytes, while `verify` and
 * `listsTree` compare the stored manifest with a fresh walk of the tree. Both sides must therefore
 * build the same structure in the same order, and a change to what `describe` records makes
 * manifests signed earlier stop matching.
 */
#include "UpdateManifest.h"

#include <TovikPairing/Base64.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "AtomicFile.h"
#include "BundleInfo.h"
#include "StrictJSON.h"

namespace fs = std::filesystem;

namespace UpdateManifest {

namespace {

// A manifest of a few thousand entries is well under this; a larger file is
// refused before it is read.
constexpr std::uintmax_t largestManifest = 16 * 1024 * 1024;
// An Ed25519 signature is 64 bytes, or 88 characters in base64, so this leaves ample room for
// white space around it.
constexpr std::uintmax_t largestSignature = 1024;

// These two files cannot be listed, since writing them would change what the manifest says about
// them. The folder that holds them is listed.
bool isManifestItself(const std::string& relative) {
  return relative == BundleInfo::manifestPath || relative == BundleInfo::signaturePath;
}

unsigned modeOf(const fs::file_status& status) {
  // Keeps the set-user, set-group and sticky bits along with the nine access bits. JSON holds the
  // result in decimal, so mode 0755 appears as 493.
  return static_cast<unsigned>(status.permissions()) & 07777;
}

// Adds one entry of the tree; false when it may not be in a bundle.
bool addEntry(const fs::directory_entry& entry, const std::string& relative, nlohmann::json& description) {
  std::error_code error;
  // Looks at the entry itself, not at what a link points to, so a link to a folder is recorded as
  // a link.
  auto status = entry.symlink_status(error);
  if (error) return false;
  if (fs::is_symlink(status)) {
    auto target = fs::read_symlink(entry.path(), error);
    if (error || !linkStaysInside(relative, target.string())) return false;
    description["links"].push_back({{"path", relative}, {"target", target.string()}});
  } else if (fs::is_directory(status)) {
    description["directories"].push_back({{"path", relative}, {"mode", modeOf(status)}});
  } else if (fs::is_regular_file(status)) {
    auto size = entry.file_size(error);
    auto digest = UpdateCrypto::sha256HexOfFile(entry.path());
    if (error || !digest) return false;
    description["files"].push_back({{"path", relative}, {"mode", modeOf(status)}, {"size", size}, {"sha256", *digest}});
  } else {
    return false;
  }
  return true;
}

void sortByPath(nlohmann::json& list) {
  // The comparison in `matchesTree` depends on array order, while a directory walk has no fixed
  // order. Paths are unique within a tree, so sorting by them settles it.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a["path"] < b["path"]; });
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

[[noreturn]] void refuseToSign() {
  throw std::runtime_error("the bundle holds a special file or a link that leaves it, or cannot be read");
}

// Why `folder` of `bundle` could not be made: the part of it that stands
// there as something else, or the system's reason.
std::string whyNoFolder(const fs::path& bundle, const fs::path& folder, const std::error_code& error) {
  fs::path part;
  // Tests the path from the top down, so for `a/b/c` it looks at `a`, `a/b` and `a/b/c` in turn
  // and names the first one in the way.
  for (const fs::path& name : folder) {
    part /= name;
    std::error_code ignored;
    const auto status = fs::symlink_status(bundle / part, ignored);
    if (fs::exists(status) && !fs::is_directory(status))
      return part.string() + " is not a folder, and the manifest goes in " + folder.string() + ".";
  }
  return folder.string() + " cannot be made: " + error.message() + ".";
}

}  // namespace

bool linkStaysInside(std::string_view linkPath, std::string_view target) {
  fs::path targetPath(target);
  // An absolute target has to be refused first, because joining it to the link's folder below
  // would discard that folder.
  if (target.empty() || targetPath.is_absolute()) return false;
  int depth = 0;
  for (const auto& part : fs::path(linkPath).parent_path() / targetPath) {
    if (part == "..") {
      // Depth is tested at each step, so a target that climbs out and comes back is refused too.
      // For a link `lib/x/a`, the target `../../bin/t` goes 2, 1, 0, 1, 2 and passes;
      // `../../../etc` reaches -1 and fails.
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

std::optional<nlohmann::json> describe(const fs::path& bundle) {
  // All three lists exist even when empty, so a bundle without links still has an equal "links"
  // entry on both sides of the comparison.
  nlohmann::json description = {{"directories", nlohmann::json::array()},
                                {"files", nlohmann::json::array()},
                                {"links", nlohmann::json::array()}};
  std::error_code error;
  fs::recursive_directory_iterator walk(bundle, fs::directory_options::none, error);
  if (error) return std::nullopt;
  for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) return std::nullopt;
    auto relative = walk->path().lexically_relative(bundle).generic_string();
    if (isManifestItself(relative)) continue;
    if (!addEntry(*walk, relative, description)) return std::nullopt;
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop as if the
  // walk were complete. Without this test a partly read tree would be described as whole.
  if (error) return std::nullopt;
  for (auto& [kind, list] : description.items()) sortByPath(list);
  return description;
}

void sign(const fs::path& bundle, const UpdateCrypto::SigningKey& key) {
  // Describing comes first, so a bundle that is refused here gets no new folder.
  auto description = describe(bundle);
  if (!description) refuseToSign();
  // The folders that will hold the manifest are part of the tree it lists:
  // made first, they are signed as the bundle will stand.
  const fs::path folder = fs::path(BundleInfo::manifestPath).parent_path();
  std::error_code error;
  const bool made = fs::create_directories(bundle / folder, error);
  if (error) throw std::runtime_error(bundle.string() + " cannot be signed: " + whyNoFolder(bundle, folder, error));
  if (made && !(description = describe(bundle))) refuseToSign();
  // These bytes, final newline included, are both signed and written. `verify` checks the file's
  // raw bytes, so formatting them again after signing would break the signature.
  auto manifest = description->dump(1) + "\n";
  auto signature = TovikPairing::base64Encode(key.sign(manifest)) + "\n";
  for (auto [path, bytes] : {std::pair{BundleInfo::manifestPath, std::string_view(manifest)},
                             std::pair{BundleInfo::signaturePath, std::string_view(signature)}}) {
    if (int error = AtomicFile::replace(bundle / path, bytes))
      throw std::system_error(error, std::generic_category(), std::string(path));
  }
}

namespace {

std::optional<std::string> readManifest(const fs::path& bundle) {
  return BundleInfo::readFile(bundle / BundleInfo::manifestPath, largestManifest);
}

bool matchesTree(const std::string& manifest, const fs::path& bundle) {
  auto listed = StrictJSON::parseOrDiscarded(manifest);
  auto found = describe(bundle);
  // Comparing whole documents catches a missing, extra or altered entry alike. It costs a full
  // walk that hashes every file.
  return !listed.is_discarded() && found && listed == *found;
}

}  // namespace

bool verify(const fs::path& bundle, std::string_view publicKeyBase64) {
  auto manifest = readManifest(bundle);
  auto signature = BundleInfo::readFile(bundle / BundleInfo::signaturePath, largestSignature);
  if (!manifest || !signature) return false;
  // The signature is checked on the raw bytes before they are parsed. Trimming removes the newline
  // that `sign` puts after the base64 text.
  if (!UpdateCrypto::verifyEd25519Base64(publicKeyBase64, *manifest, trimmed(*signature))) return false;
  return matchesTree(*manifest, bundle);
}

bool listsTree(const fs::path& bundle) {
  auto manifest = readManifest(bundle);
  auto signature = BundleInfo::readFile(bundle / BundleInfo::signaturePath, largestSignature);
  return manifest && signature && matchesTree(*manifest, bundle);
}

}  // namespace UpdateManifest
