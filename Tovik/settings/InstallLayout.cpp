/*
 * isTovikOwn judges a path purely by its position in the prefix, without touching the disk.
 * holdsOnlyTovik puts the entries of a whole tree to it, and ownFiles uses it to pick libraries
 * and icons out of shared folders. On the home side, homeLinks collects the links, and prefixOf
 * and leadsInto work on the target that target() reads from one. The code only looks; it removes
 * nothing.
 */
#include "InstallLayout.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace InstallLayout {

namespace {

constexpr const char* appID = "io.github.tovik.Tovik";
constexpr const char* libraryStem = "libTovikPairing";

// The link itself is examined, so a dangling link counts as present. A path whose status cannot be
// read counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The entries of `folder`, sorted; none when it cannot be listed.
std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    found.push_back(it->path());
  // Directory order is unspecified; sorting gives the same list on each run.
  std::sort(found.begin(), found.end());
  return found;
}

// A trailing slash yields an empty last part, dropped here so that "share/tovik/" counts as two
// components like "share/tovik".
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path)
    if (!part.empty()) parts.push_back(part.string());
  return parts;
}

bool isIconsFolder(const std::vector<std::string>& c) {
  return c.size() >= 3 && c[0] == "share" && c[1] == "icons" && c[2] == "hicolor";
}

// The desktop entry the install puts in share/applications.
std::string desktopEntryName() { return std::string(appID) + ".desktop"; }

std::optional<fs::path> target(const fs::path& link) {
  std::error_code error;
  if (!fs::is_symlink(link, error)) return std::nullopt;
  fs::path to = fs::read_symlink(link, error);
  if (error) return std::nullopt;
  // A relative target counts from the link's own folder: "../opt/t/bin/Tovik" read from
  // ~/.local/bin/Tovik becomes ~/.local/opt/t/bin/Tovik. Only one link is read, and the target
  // need not exist.
  if (to.is_relative()) to = link.parent_path() / to;
  return to.lexically_normal();
}

}  // namespace

const fs::path& libraryFolder() {
  static const fs::path folder = TOVIK_INSTALLED_LIBDIR;
  return folder;
}

bool isTovikOwn(const fs::path& relative, bool folder) {
  // Normalised first, so "bin/../../x" turns into "../x" and is refused by the ".." test below.
  const fs::path normal = relative.lexically_normal();
  if (normal.is_absolute()) return false;
  const std::vector<std::string> c = components(normal);
  const size_t n = c.size();
  if (n == 0 || c[0] == "..") return false;
  // Folders only Tovik's install makes: everything in them is Tovik's.
  if (n >= 2 && c[1] == "tovik" && (c[0] == "libexec" || c[0] == "share")) return true;
  if (folder) {
    if (n == 1 && (c[0] == "bin" || c[0] == "libexec" || c[0] == "share")) return true;
    if (n == 2 && c[0] == "share" && (c[1] == "applications" || c[1] == "icons")) return true;
    // Covers hicolor itself (3 components), a size folder such as hicolor/48x48 (4) and its apps
    // folder (5).
    if (isIconsFolder(c) && (n <= 4 || (n == 5 && c[4] == "apps"))) return true;
    // The library folder and those above it.
    const fs::path below = libraryFolder().lexically_relative(normal);
    // If the library folder were lib/a, "lib" would give "a" and lib/a itself ".", both accepted,
    // while "lib/b" would give "../a" and be refused. The result is empty when one path is
    // absolute and the other relative.
    return !below.empty() && *below.begin() != "..";
  }
  if (n == 2 && c[0] == "bin" && c[1] == "Tovik") return true;
  if (n == 3 && c[0] == "share" && c[1] == "applications" && c[2] == desktopEntryName()) return true;
  // The stem drops only the last extension, so the icon matches as .svg or .png alike.
  if (n == 6 && isIconsFolder(c) && c[4] == "apps") return fs::path(c[5]).stem() == appID;
  return normal.parent_path() == libraryFolder() && c.back().starts_with(libraryStem);
}

bool holdsOnlyTovik(const fs::path& prefix) {
  std::error_code error;
  // The prefix's own status is read without following links, so a prefix that is a link is
  // refused, as is a missing one.
  if (!fs::is_directory(fs::symlink_status(prefix, error))) return false;
  // A foreign entry ends the walk before anything below it is read.
  for (fs::recursive_directory_iterator it(prefix, error), end; !error && it != end; it.increment(error)) {
    std::error_code inner;
    // A link to a folder is judged as a file, so a link named "share" does not pass as the folder
    // share.
    const bool folder = it->symlink_status(inner).type() == fs::file_type::directory;
    if (inner || !isTovikOwn(it->path().lexically_relative(prefix), folder)) return false;
  }
  // A walk cut short by an error has not seen everything, so the answer is no.
  return !error;
}

std::vector<fs::path> ownFiles(const fs::path& prefix) {
  std::vector<fs::path> found;
  const auto take = [&](const fs::path& relative) {
    if (present(prefix / relative)) found.push_back(prefix / relative);
  };
  // For folders shared with other programs: entries are tested one by one, whereas libexec/tovik
  // and share/tovik are taken whole.
  const auto takeOwnIn = [&](const fs::path& folder) {
    for (const fs::path& entry : entries(prefix / folder))
      if (isTovikOwn(entry.lexically_relative(prefix), false)) found.push_back(entry);
  };
  take("bin/Tovik");
  take("libexec/tovik");
  takeOwnIn(libraryFolder());
  take("share/tovik");
  take(fs::path("share/applications") / desktopEntryName());
  for (const fs::path& size : entries(prefix / "share/icons/hicolor"))
    takeOwnIn(size.lexically_relative(prefix) / "apps");
  return found;
}

std::vector<HomeLink> homeLinks(const fs::path& home) {
  const fs::path share = home / ".local/share";
  std::vector<HomeLink> candidates{
      {home / ".local/bin/Tovik", "bin/Tovik"},
      {share / "applications" / desktopEntryName(), fs::path("share/applications") / desktopEntryName()}};
  for (const fs::path& size : entries(share / "icons/hicolor"))
    for (const fs::path& icon : entries(size / "apps"))
      if (icon.stem() == appID) candidates.push_back({icon, fs::path("share") / icon.lexically_relative(share)});
  std::vector<HomeLink> links;
  for (HomeLink& candidate : candidates)
    if (target(candidate.link)) links.push_back(std::move(candidate));
  return links;
}

std::optional<fs::path> prefixOf(const HomeLink& link) {
  auto to = target(link.link);
  if (!to) return std::nullopt;
  const std::vector<std::string> tail = components(link.inPrefix);
  // Strips the expected path from the end: /opt/t/bin/Tovik with "bin/Tovik" loses "Tovik", then
  // "bin", and leaves /opt/t. The first name that differs means the link leads elsewhere.
  for (auto part = tail.rbegin(); part != tail.rend(); ++part) {
    if (to->filename() != *part) return std::nullopt;
    *to = to->parent_path();
  }
  return to;
}

bool leadsInto(const HomeLink& link, const fs::path& folder) {
  const auto to = target(link.link);
  if (!to) return false;
  // Compares whole components: /opt/tovik2/x against /opt/tovik gives "../tovik2/x", so a shared
  // beginning of a name is not enough.
  const fs::path relative = to->lexically_relative(folder.lexically_normal());
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace InstallLayout
