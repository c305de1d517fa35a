/*
 * Packs a signed bundle into a zip after applying the rules that unpacking will apply.
 * `writeUpdateArchive` lists the bundle's entries as `Item`s and has the whole list and the
 * manifest checked before it opens any output. `addItem` then writes each entry from the file
 * information gathered for those checks. The zip grows under a temporary name and takes its final
 * one only after it has been closed.
 */
#include "ReleaseArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "UpdateArchiveRules.h"
#include "UpdateInstaller.h"
#include "UpdateManifest.h"

namespace fs = std::filesystem;

namespace {

using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

void check(archive* writer, int result) {
  // libarchive's result codes fall as severity rises, so warnings pass and only failures throw.
  // The error text can be null, hence the fallback.
  if (result < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer) ? archive_error_string(writer) : "libarchive failed");
}

void writeContents(archive* writer, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(65536);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last, short read puts the stream in a failed state but still delivers bytes, so the
    // count decides what is written. A file of 100000 bytes gives 65536, then 34464.
    auto count = in.gcount();
    if (count > 0 && archive_write_data(writer, buffer.data(), static_cast<size_t>(count)) != count)
      throw std::runtime_error("cannot pack " + file.string());
  }
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
}

// An item as the installer will see it: its entry name, its kind and the
// bytes it declares.
struct Item {
  fs::path path;
  std::string name;
  struct stat info {};
};

// Why the installer would refuse the bundle packed from these items, if it
// would: the archive rules first, then what unpacking would not keep.
std::optional<std::string> refusal(const std::vector<Item>& items) {
  UpdateArchiveRules::Screen rules;
  for (const Item& item : items) {
    const mode_t type = item.info.st_mode & S_IFMT;
    // A directory's size is the file system's own bookkeeping, not content, so it does not count
    // towards the byte limit.
    const std::uint64_t size = type == S_IFDIR ? 0 : static_cast<std::uint64_t>(item.info.st_size);
    if (auto reason = rules.admit(item.name, type, false, size)) return reason;
    const std::string quoted = "\"" + item.name + "\"";
    // The manifest records these bits. If unpacking dropped them, the unpacked tree would no
    // longer match its manifest and the update would be refused.
    if ((item.info.st_mode & 07777 & ~UpdateArchiveRules::keptPermissions) != 0)
      return quoted + " has set-user-ID, set-group-ID or sticky bits, which unpacking drops";
    if (type == S_IFLNK) {
      // Cuts "Tovik/" off the name, so `Tovik/lib/a` becomes `lib/a`. The top item has no slash to
      // cut, but it is known to be a directory and does not get here.
      const auto relative = item.name.substr(UpdateInstaller::bundleName.size() + 1);
      if (!UpdateManifest::linkStaysInside(relative, fs::read_symlink(item.path).string()))
        return quoted + " links outside the bundle";
    }
  }
  return std::nullopt;
}

void addItem(archive* writer, const Item& item) {
  Entry entry(archive_entry_new(), &archive_entry_free);
  archive_entry_copy_stat(entry.get(), &item.info);
  // Owner and group are overwritten after the copy, so the archive does not carry the ids of the
  // account that packed it.
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  archive_entry_set_pathname(entry.get(), item.name.c_str());
  // The file information says that this is a link but not where it points, so the target is set
  // separately.
  if (S_ISLNK(item.info.st_mode)) archive_entry_set_symlink(entry.get(), fs::read_symlink(item.path).c_str());
  check(writer, archive_write_header(writer, entry.get()));
  if (S_ISREG(item.info.st_mode)) writeContents(writer, item.path);
}

}  // namespace

void writeUpdateArchive(const fs::path& bundle, const fs::path& archivePath) {
  auto refuse = [&](const std::string& reason) {
    throw std::runtime_error(bundle.string() + " would not install as an update: " + reason);
  };
  std::error_code error;
  // The status is that of the path itself, so a link to a bundle folder is refused as well as a
  // missing path.
  if (!fs::is_directory(fs::symlink_status(bundle, error))) refuse("it is not a folder");

  const std::string top(UpdateInstaller::bundleName);
  std::vector<Item> items{{bundle, top}};
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) paths.push_back(entry.path());
  // Sorting puts a folder before its contents and makes the entry order independent of the
  // directory walk.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) items.push_back({path, top + "/" + path.lexically_relative(bundle).generic_string()});
  for (Item& item : items)
    if (::lstat(item.path.c_str(), &item.info) != 0) throw std::runtime_error("cannot read " + item.path.string());
  if (auto reason = refusal(items)) refuse(*reason);
  if (!UpdateManifest::listsTree(bundle))
    refuse("it is not signed as it now stands (sign it with sign-bundle after its last change)");

  // The temporary file sits beside the target, so the final rename stays on one file system and
  // replaces an older archive in one step.
  auto partial = archivePath;
  partial += ".partial";
  Writer writer(archive_write_new(), &archive_write_free);
  check(writer.get(), archive_write_set_format_zip(writer.get()));
  check(writer.get(), archive_write_open_filename(writer.get(), partial.c_str()));
  try {
    for (const Item& item : items) addItem(writer.get(), item);
    // Closing writes the zip's central directory and can fail as well, so it belongs inside the
    // `try` that removes the partial file.
    check(writer.get(), archive_write_close(writer.get()));
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
  fs::rename(partial, archivePath);
}
