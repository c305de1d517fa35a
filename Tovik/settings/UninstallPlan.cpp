/*
 * Decides which paths a removal may take and whether an install prefix may go as a whole. make()
 * works on path text alone and drops listed items that fail its checks, while isRemovableBundle()
 * resolves links on disk and then needs every one of its tests to hold. Both refuse an unusable
 * home folder first.
 */
#include "UninstallPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

#include "BundleInfo.h"
#include "InstallLayout.h"
#include "UpdateInstaller.h"

namespace fs = std::filesystem;

namespace {

bool isUsableHome(const fs::path& home) {
  // Normalised first, so that "/home/.." is seen as the root folder and refused.
  const fs::path normal = home.lexically_normal();
  return normal.is_absolute() && normal.has_relative_path() && normal != normal.root_path();
}

// `item` lies directly in `parent` and is named `name` (lexically: no "..",
// no trailing tricks).
bool liesIn(const fs::path& item, const fs::path& parent) {
  const fs::path normal = item.lexically_normal();
  // A trailing slash leaves an empty filename, so "/tmp/a/" is refused.
  return normal.has_filename() && normal.parent_path() == parent.lexically_normal() && normal.filename() != ".." &&
         normal.filename() != ".";
}

bool strictlyInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  // Compared by component: "/mnt2" seen from "/mnt" is "../mnt2" and so not inside, and the folder
  // itself gives ".".
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

bool ownedAndWritable(const fs::path& folder) {
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR. The parent must be writable
  // too, because moving a folder changes its parent's entries.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         ::access(folder.c_str(), W_OK) == 0 && ::access(folder.parent_path().c_str(), W_OK) == 0;
}

}  // namespace

std::optional<UninstallPlan> UninstallPlan::make(const fs::path& home, const std::optional<fs::path>& temporaryFolder,
                                                 const std::vector<fs::path>& temporaryItems,
                                                 const std::vector<fs::path>& stagingItems) {
  if (!isUsableHome(home)) return std::nullopt;
  const fs::path base = home.lexically_normal();
  UninstallPlan plan;
  plan.items = {base / ".local" / "share" / "Tovik", base / ".cache" / "Tovik"};
  if (temporaryFolder && temporaryFolder->is_absolute()) {
    for (const fs::path& item : temporaryItems) {
      const fs::path normal = item.lexically_normal();
      // items[1] is the cache folder set above; whatever lies inside it already goes with it and
      // needs no entry of its own.
      if (liesIn(normal, *temporaryFolder) && normal.filename().string().starts_with(updateFolderPrefix) &&
          !strictlyInside(normal, plan.items[1]))
        plan.items.push_back(normal);
    }
  }
  for (const fs::path& item : stagingItems) {
    const fs::path normal = item.lexically_normal();
    // Checked by absolute path and name only, not by the folder the item lies in.
    if (normal.is_absolute() && UpdateInstaller::isStagingName(normal.filename().string()))
      plan.items.push_back(normal);
  }
  return plan;
}

bool UninstallPlan::namesTovik(const fs::path& prefix) {
  const auto info = BundleInfo::read(prefix);
  return info && BundleInfo::text(*info, BundleInfo::identifierKey) == std::string(BundleInfo::identifier);
}

bool UninstallPlan::onRemovableVolume(const fs::path& path) {
  static constexpr std::array<std::string_view, 3> volumes{"/media", "/run/media", "/mnt"};
  const fs::path normal = path.lexically_normal();
  for (std::string_view volume : volumes)
    if (normal == fs::path(volume) || strictlyInside(normal, fs::path(volume))) return true;
  return false;
}

bool UninstallPlan::isRemovableBundle(const fs::path& prefix, const fs::path& home) {
  if (!isUsableHome(home) || !prefix.is_absolute()) return false;
  std::error_code error;
  // Links are resolved for both paths, so a prefix that leaves the home folder through a link
  // fails the test below. A path that does not exist ends here with an error.
  const fs::path realPrefix = fs::canonical(prefix, error);
  if (error) return false;
  const fs::path realHome = fs::canonical(home, error);
  if (error) return false;
  return strictlyInside(realPrefix, realHome) && !onRemovableVolume(realPrefix) && ownedAndWritable(realPrefix) &&
         namesTovik(realPrefix) && InstallLayout::holdsOnlyTovik(realPrefix);
}
