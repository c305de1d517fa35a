// Unpacking an update archive with libarchive, refusing everything a bundle
// has no use for and everything that could write outside the staging folder.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <system_error>

#include "UniqueFd.h"
#include "UpdateArchiveRules.h"
#include "UpdateInstaller.h"

namespace fs = std::filesystem;

namespace UpdateInstaller {

namespace {

constexpr size_t readBlockSize = 65536;

constexpr int extractFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                             ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

[[noreturn]] void refuse() { throw Error(Failure::unzip); }

void check(la_ssize_t result) {
  if (result < ARCHIVE_WARN) refuse();
}

// Every entry passes the archive rules before anything else is done with it.
void screen(UpdateArchiveRules::Screen& rules, archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  const std::uint64_t size =
      archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 ? archive_entry_size(entry) : 0;
  if (!name || rules.admit(name, archive_entry_filetype(entry), archive_entry_hardlink(entry) != nullptr, size))
    refuse();
}

// Copies one entry's data, counting what it would occupy against the budget.
void copyData(archive* reader, archive* writer, std::uint64_t& budget) {
  std::uint64_t end = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int result = archive_read_data_block(reader, &block, &size, &offset);
    if (result == ARCHIVE_EOF) break;
    check(result);
    if (offset < 0) refuse();
    end = std::max(end, static_cast<std::uint64_t>(offset) + size);
    if (end > budget) refuse();
    check(archive_write_data_block(writer, block, size, offset));
  }
  budget -= end;
}

Reader openReader(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) refuse();
  Reader reader(archive_read_new(), &archive_read_free);
  if (!reader) refuse();
  check(archive_read_support_format_zip(reader.get()));
  if (archive_read_open_fd(reader.get(), fd, readBlockSize) != ARCHIVE_OK) refuse();
  return reader;
}

// Every entry is looked at before anything is written, so an archive that
// will be refused costs no disk work: the count, the names, the kinds and the
// sizes the entries declare. Extraction still counts the bytes that arrive.
void screenEntries(archive* reader) {
  UpdateArchiveRules::Screen rules;
  archive_entry* entry = nullptr;
  int result;
  while ((result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) screen(rules, entry);
  if (result != ARCHIVE_EOF) refuse();
}

void extractEntries(archive* reader, archive* writer, const fs::path& base) {
  UpdateArchiveRules::Screen rules;
  std::uint64_t budget = UpdateArchiveRules::largestBytes;
  archive_entry* entry = nullptr;
  int result;
  while ((result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    screen(rules, entry);
    archive_entry_set_pathname(entry, (base / archive_entry_pathname(entry)).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & UpdateArchiveRules::keptPermissions);
    check(archive_write_header(writer, entry));
    if (archive_entry_filetype(entry) == AE_IFREG) copyData(reader, writer, budget);
    check(archive_write_finish_entry(writer));
  }
  if (result != ARCHIVE_EOF) refuse();
}

// The single real folder named "Tovik", else `notTovik`.
fs::path singleBundle(const fs::path& destination) {
  std::error_code error;
  std::vector<fs::path> items;
  for (fs::directory_iterator it(destination, error); !error && it != fs::directory_iterator(); it.increment(error))
    items.push_back(it->path());
  if (error || items.size() != 1 || items.front().filename() != bundleName) throw Error(Failure::notTovik);
  auto status = fs::symlink_status(items.front(), error);
  if (error || !fs::is_directory(status)) throw Error(Failure::notTovik);
  return items.front();
}

}  // namespace

fs::path unzip(const fs::path& archivePath, const fs::path& destination) {
  std::error_code error;
  auto base = fs::canonical(destination, error);
  UniqueFd fd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (error || !fd.valid()) refuse();

  screenEntries(openReader(fd.get()).get());
  Writer writer(archive_write_disk_new(), &archive_write_free);
  if (!writer) refuse();
  check(archive_write_disk_set_options(writer.get(), extractFlags));
  extractEntries(openReader(fd.get()).get(), writer.get(), base);
  check(archive_write_close(writer.get()));
  return singleBundle(destination);
}

}  // namespace UpdateInstaller
