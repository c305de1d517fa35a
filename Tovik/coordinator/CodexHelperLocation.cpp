/*
 * Names the helper's path from the running program's own path, then checks it on disk. expected()
 * picks the build or the install layout without touching the disk, and find() returns its answer
 * only when that file can be run.
 */
#include "CodexHelperLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include "ProcessStatus.h"

namespace fs = std::filesystem;

namespace CodexHelperLocation {

Layout standard() {
  return Layout{
      .ownExecutable = processExecutable(::getpid()),
      .buildExecutable = TOVIK_BUILD_EXECUTABLE,
      .buildHelper = TOVIK_BUILD_HELPER,
      .installedHelper = TOVIK_INSTALLED_HELPER,
  };
}

std::optional<fs::path> expected(const Layout& layout) {
  if (layout.ownExecutable.empty() || !layout.ownExecutable.is_absolute()) return std::nullopt;
  // The build path must match exactly. Any other absolute path counts as an install:
  // /opt/bin/Tovik gets installedHelper joined to /opt/bin.
  if (!layout.buildExecutable.empty() && layout.ownExecutable == layout.buildExecutable) {
    if (layout.buildHelper.empty()) return std::nullopt;
    return layout.buildHelper;
  }
  if (layout.installedHelper.empty()) return std::nullopt;
  // bin/Tovik → bin/../libexec/tovik/TovikCodexBridge, written without the "..".
  return (layout.ownExecutable.parent_path() / layout.installedHelper).lexically_normal();
}

std::optional<fs::path> find(const Layout& layout) {
  auto helper = expected(layout);
  if (!helper) return std::nullopt;
  struct stat info {};
  // A directory can also pass the X_OK test below, so the file type is checked first.
  if (::stat(helper->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (::access(helper->c_str(), X_OK) != 0) return std::nullopt;
  return helper;
}

}  // namespace CodexHelperLocation
