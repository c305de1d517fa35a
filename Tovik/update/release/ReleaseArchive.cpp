#include "ReleaseArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "UpdateInstaller.h"

namespace fs = std::filesystem;

namespace {

using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

void check(archive* writer, int result) {
  if (result < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer) ? archive_error_string(writer) : "libarchive failed");
}

void writeContents(archive* writer, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(65536);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    auto count = in.gcount();
    if (count > 0 && archive_write_data(writer, buffer.data(), static_cast<size_t>(count)) != count)
      throw std::runtime_error("cannot pack " + file.string());
  }
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
}

void addItem(archive* writer, const fs::path& path, const std::string& name) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot read " + path.string());
  Entry entry(archive_entry_new(), &archive_entry_free);
  archive_entry_copy_stat(entry.get(), &info);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  archive_entry_set_pathname(entry.get(), name.c_str());
  if (S_ISLNK(info.st_mode)) archive_entry_set_symlink(entry.get(), fs::read_symlink(path).c_str());
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
    throw std::runtime_error("a bundle holds no special files: " + path.string());
  check(writer, archive_write_header(writer, entry.get()));
  if (S_ISREG(info.st_mode)) writeContents(writer, path);
}

}  // namespace

void writeUpdateArchive(const fs::path& bundle, const fs::path& archivePath) {
  std::vector<fs::path> items;
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) items.push_back(entry.path());
  std::sort(items.begin(), items.end());

  auto partial = archivePath;
  partial += ".partial";
  Writer writer(archive_write_new(), &archive_write_free);
  check(writer.get(), archive_write_set_format_zip(writer.get()));
  check(writer.get(), archive_write_open_filename(writer.get(), partial.c_str()));
  try {
    std::string top(UpdateInstaller::bundleName);
    addItem(writer.get(), bundle, top);
    for (const auto& item : items)
      addItem(writer.get(), item, top + "/" + item.lexically_relative(bundle).generic_string());
    check(writer.get(), archive_write_close(writer.get()));
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
  fs::rename(partial, archivePath);
}
