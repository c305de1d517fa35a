/*
 * Checks archive entries one at a time against limits on name, type, count and total size. The
 * totals build up across calls, so each archive needs its own Screen.
 */
#include "UpdateArchiveRules.h"

#include <sys/stat.h>

#include <filesystem>

namespace UpdateArchiveRules {

bool isPlainRelativeName(std::string_view name) {
  if (name.empty()) return false;
  std::filesystem::path path(name);
  if (path.is_absolute()) return false;
  // Compares whole path parts: "a..b" passes, while "a/../b" is refused even though it would end
  // up inside.
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

std::optional<std::string> Screen::admit(std::string_view name, mode_t fileType, bool hardLink, std::uint64_t size) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  // Counts the entry before the other checks, so refused ones count too; entry 20,000 still passes
  // and 20,001 does not.
  if (++entries_ > largestEntries)
    return "it holds more than " + std::to_string(largestEntries) + " files, folders and links";
  if (!isPlainRelativeName(name)) return quoted + " is not a relative name inside the bundle";
  if (hardLink) return quoted + " is a hard link";
  if (fileType != S_IFREG && fileType != S_IFDIR && fileType != S_IFLNK)
    return quoted + " is not a file, folder or symbolic link";
  bytes_ += size;
  if (bytes_ > largestBytes) return "its files hold more than " + std::to_string(largestBytes) + " bytes";
  return std::nullopt;
}

}  // namespace UpdateArchiveRules
