/*
 * Reads, replaces and deletes configuration files, turning system errors into Failure sentences. A
 * replacement is written in full inside a private folder beside the target, which is checked
 * through owned just before the rename puts the new file in place. PrivateFolder deletes that
 * folder on success and on failure alike; removeLeftovers finds by name those that a killed
 * process left behind.
 */
#include "CodexConfigFiles.h"
#include "AtomicFile.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using CodexConnection::Failure;

namespace {

// atomicWrite builds folder names from this prefix and removeLeftovers matches on it, so both must
// change together. A full name has 13 + 36 = 49 characters.
constexpr std::string_view kWriteFolderPrefix = ".tovik-write-";
constexpr size_t kUUIDLength = 36;

Failure platformFailure(const std::string& what, const fs::path& item, int error) {
  return Failure(what + " " + item.string() + ": " + std::generic_category().message(error) + ".");
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a file";
}

Failure isALink(const fs::path& item) {
  return Failure("Codex configuration cannot use symlinks: " + item.string() + " is a link.");
}

// Why `item`, as lstat or fstat saw it, is not one of this user's own real
// folders (or files), each reason in its own words.
Failure notUsable(const fs::path& item, const struct stat& st, bool directory) {
  // Links are tested first because kindOf has no word for them and would say "a file".
  if (S_ISLNK(st.st_mode)) return isALink(item);
  if (st.st_uid != ::geteuid())
    return Failure("Codex configuration must be owned by you: " + item.string() + " belongs to another user.");
  return Failure("Codex configuration " + item.string() + " is " + kindOf(st.st_mode) +
                 (directory ? ", not a folder." : ", not a regular file."));
}

// A random (version 4) UUID in its canonical text form.
std::string newUUID() {
  unsigned char b[16];
  size_t have = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from what
  // it already has.
  while (have < sizeof b) {
    const ssize_t n = getrandom(b + have, sizeof b - have, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure("Could not prepare a private configuration update.");
    }
    have += static_cast<size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits: 32 digits and 4 hyphens make
    // kUUIDLength.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

// Removes the private folder and what it still holds, whatever happened.
class PrivateFolder {
 public:
  // Construct it only once the folder has been created by this process, since the destructor
  // deletes whatever is at the path.
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

 private:
  fs::path path_;
};

}  // namespace

CodexConfigFiles& CodexConfigFiles::system() {
  static CodexConfigFiles files;
  return files;
}

void CodexConfigFiles::owned(const fs::path& item, bool directory) {
  struct stat st{};
  if (::lstat(item.c_str(), &st) != 0) {
    // A missing file passes, because atomicWrite may be about to create it; a missing folder is an
    // error.
    if (errno == ENOENT && !directory) return;
    throw platformFailure("Cannot inspect Codex configuration", item, errno);
  }
  const bool rightType = directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (st.st_uid != ::geteuid() || !rightType) throw notUsable(item, st, directory);
}

std::optional<std::string> CodexConfigFiles::read(const fs::path& file) {
  // Non-blocking so that a FIFO put in the file's place cannot hang us.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file gives nothing, which callers can tell from the empty string of an empty file.
    if (errno == ENOENT) return std::nullopt;
    // With O_NOFOLLOW, open reports ELOOP when the last path component is a link.
    if (errno == ELOOP) throw isALink(file);
    throw platformFailure("Could not read", file, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw platformFailure("Could not read", file, errno);
  // Checked on the open descriptor, so the file examined is the very one read below.
  if (!S_ISREG(st.st_mode)) throw notUsable(file, st, false);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw platformFailure("Could not read", file, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void CodexConfigFiles::atomicWrite(const std::string& bytes, const fs::path& file) {
  // These defaults serve a new file: private mode, and a group of -1 meaning leave it alone. An
  // existing file passes on its group and its nine permission bits, so st_mode 0100644 gives 0644.
  mode_t mode = 0600;
  gid_t group = static_cast<gid_t>(-1);
  struct stat st{};
  if (::lstat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 0777;
    group = st.st_gid;
  }

  // A sibling of the target is on the same filesystem in the ordinary case, which rename needs to
  // replace the file in one step.
  const fs::path folder = file.parent_path() / (std::string(kWriteFolderPrefix) + newUUID());
  if (::mkdir(folder.c_str(), 0700) != 0) throw Failure("Could not prepare a private configuration update.");
  PrivateFolder cleanup(folder);
  // The umask may have taken the owner's own bits.
  if (::chmod(folder.c_str(), 0700) != 0) throw Failure("Could not prepare a private configuration update.");

  const fs::path contents = folder / "contents";
  UniqueFd fd(::open(contents.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw platformFailure("Could not write", contents, errno);
  if (int error = AtomicFile::writeAll(fd.get(), bytes)) throw platformFailure("Could not write", contents, error);
  // On disk before the rename, so that a crash leaves the old file or the
  // whole new one, never an empty one.
  if (::fsync(fd.get()) != 0) throw platformFailure("Could not write", contents, errno);
  // Set on the descriptor after creation, because the mode given to open is cut down by the umask.
  if (::fchmod(fd.get(), mode) != 0) throw Failure("Could not preserve configuration permissions.");
  if (group != static_cast<gid_t>(-1) && ::fchown(fd.get(), static_cast<uid_t>(-1), group) != 0)
    throw Failure("Could not preserve configuration permissions.");
  // release gives up ownership first, so the destructor does not close the descriptor a second
  // time; close itself may still report a write error.
  if (::close(fd.release()) != 0) throw platformFailure("Could not write", contents, errno);

  // Done last because rename would silently replace a link or another user's file. A throw here
  // leaves the target untouched.
  owned(file, false);
  if (::rename(contents.c_str(), file.c_str()) != 0) throw Failure("Could not replace Codex configuration.");

  // Syncing the folder makes the rename itself last through a crash. Failure is ignored, as the
  // new file is already in place.
  UniqueFd directory(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)::fsync(directory.get());
}

void CodexConfigFiles::remove(const fs::path& file) {
  // A file that is already gone counts as deleted; a link is removed itself, not its target.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw platformFailure("Could not delete", file, errno);
}

void CodexConfigFiles::createFolder(const fs::path& folder) {
  // Creates the last component only, so the parent must exist. A name already taken counts as
  // success, whatever kind of entry holds it.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw platformFailure("Could not create the folder", folder, errno);
}

void CodexConfigFiles::removeLeftovers(const fs::path& folder) {
  std::error_code error;
  // Cleanup is best effort: an error opening or reading the folder just ends the loop.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kWriteFolderPrefix) || name.size() != kWriteFolderPrefix.size() + kUUIDLength) continue;
    struct stat st{};
    // lstat does not follow links, so a link with a matching name is skipped, as are plain files
    // and other users' folders.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // remove_all takes symbolic links inside as links, never their targets.
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}
