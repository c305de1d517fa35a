#include "JsonFileUserDefaults.h"

#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "AtomicFile.h"
#include "PreferencesSalvage.h"
#include "RegularFile.h"
#include "StandardErrorLine.h"

namespace {

constexpr size_t maxFileBytes = 4 * 1024 * 1024;
// How long a caller waits for its changes to reach the disk.
constexpr double saveDeadline = 15;

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// keepAside() names its copy after the file: ".corrupt-", the time stamp
// "yyyyMMdd-HHmmss" and, when that name is taken, "-2" to "-99".
constexpr std::string_view keptAsideInfix = ".corrupt-";

bool isKeptAsideName(std::string_view name, std::string_view file) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!name.starts_with(file) || !name.substr(file.size()).starts_with(keptAsideInfix)) return false;
  std::string_view stamp = name.substr(file.size() + keptAsideInfix.size());
  if (stamp.size() < 15 || !digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9, 6))) return false;
  const std::string_view count = stamp.substr(15);
  return count.empty() || (count.size() <= 3 && count[0] == '-' && digits(count.substr(1)));
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

UserDefaultsError saveError(const std::string& path, int error) {
  return {QStringLiteral("Your preferences could not be saved to %1: %2.")
              .arg(QString::fromStdString(path), errnoText(error))};
}

// Creates the folder and its missing parents with mode 0700.
bool makeDirectories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  if (dir.has_parent_path() && dir.parent_path() != dir && !makeDirectories(dir.parent_path())) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Where a link, or a chain of them, at `path` leads, also when the file it
// names does not exist yet; `path` itself when it is no link. A loop of
// links is left as it is: reading it then fails.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // as many as the kernel follows
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) break;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    path = (ec ? target.lexically_normal() : resolved).string();
  }
  return path;
}

// Writes the file through a temporary file in the same folder and a rename,
// so readers see the old or the new content, never a mix.
std::optional<UserDefaultsError> writeAtomically(const std::string& path, const std::string& bytes) {
  if (!makeDirectories(std::filesystem::path(path).parent_path())) return saveError(path, errno);
  if (int error = AtomicFile::replace(path, bytes)) return saveError(path, error);
  return std::nullopt;
}

}  // namespace

std::string JsonFileUserDefaults::standardPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') base = xdg;
  else base = homeDirectory() + "/.config";
  return base + "/Tovik/defaults.json";
}

JsonFileUserDefaults::JsonFileUserDefaults(std::string path)
    : path_(std::move(path)), folder_(std::filesystem::path(path_).parent_path().string()) {
  load();
  writer_ = std::thread([shared = shared_, path = path_] {
    std::unique_lock lock(shared->mutex);
    for (;;) {
      shared->changed.wait(lock, [&] { return shared->pending || shared->stopping; });
      if (!shared->pending) return;
      CodexJSON::Object values = std::move(*shared->pending);
      shared->pending.reset();
      shared->writing = true;
      lock.unlock();
      auto error = writeAtomically(path, CodexJSON(std::move(values)).encode(CodexJSON::prettySorted) + "\n");
      // A full disk fails every write alike: said once while it lasts, and
      // again should it come back.
      if (error) StandardErrorLine::say(error->message.toStdString());
      lock.lock();
      if (!error && shared->writeError) StandardErrorLine::over(shared->writeError->message.toStdString());
      shared->writing = false;
      shared->writeError = error;
      shared->changed.notify_all();
    }
  });
}

JsonFileUserDefaults::~JsonFileUserDefaults() {
  flush();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  // A write stuck on a dead disk must not hold the app's exit: the thread
  // owns what it uses and may finish on its own.
  if (flush(0.0)) writer_.join();
  else writer_.detach();
}

void JsonFileUserDefaults::load() {
  // A linked file (kept in a dotfiles folder, say) is written where it
  // lives, also before that file has been made.
  path_ = followLinks(path_);
  AtomicFile::removeStaleTemporaries(path_);
  // A pipe in its place (or a link to one) must not hold the start.
  const RegularFileRead file = readRegularFile(path_, maxFileBytes);
  using Outcome = RegularFileRead::Outcome;
  if (file.outcome == Outcome::Missing) return;  // nothing stored yet
  if (file.outcome == Outcome::NotRegular) return refuse(PreferencesNotice::Kind::refused, "it is not a regular file");
  if (file.outcome == Outcome::Failed) return refuse(PreferencesNotice::Kind::refused, std::strerror(file.error));
  if (file.ok()) {
    loadedBytes_ = file.bytes;
    try {
      CodexJSON decoded = CodexJSON::decode(file.bytes);
      if (auto* object = decoded.objectValue()) {
        values_ = std::move(*object);
        // A key given twice is valid JSON, but the person who wrote both
        // values meant one of them: said once, and written back with the last.
        const auto given = PreferencesSalvage::read(file.bytes);
        if (!given || given->repeated.empty()) return;
        salvage_.repeated = given->repeated;
        if (!keepAside()) return;
        scheduleWrite();
        return noteWhatWasSalvaged();
      }
    } catch (const CodexJSONError&) {
    }
  }
  if (file.outcome == Outcome::TooLarge)
    salvage_.reason = "it is larger than " + std::to_string(maxFileBytes / (1024 * 1024)) + " MB, the most Tovik reads";
  // Not valid JSON: every member that can be read is kept, the file as it
  // was is kept beside it, and what is kept is written back at once.
  if (auto salvage = PreferencesSalvage::read(loadedBytes_.value_or(std::string()))) {
    values_ = std::move(salvage->values);
    salvage_.unreadable = std::move(salvage->unreadable);
    salvage_.repeated = std::move(salvage->repeated);
    salvage_.unreadLines = std::move(salvage->unreadLines);
    // A mistake that cost a value is told by naming that value.
    if (salvage_.unreadable.empty()) salvage_.mistakeLine = salvage->mistakeLine;
  }
  if (!keepAside()) return;
  scheduleWrite();
  noteWhatWasSalvaged();
}

std::optional<std::string> JsonFileUserDefaults::keepAside() {
  if (keptAs_) return keptAs_;
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  const std::string stem =
      path_ + std::string(keptAsideInfix) + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
  int error = 0;
  for (int n = 1; n < 100; ++n) {
    const std::string aside = n == 1 ? stem : stem + "-" + std::to_string(n);
    if (!loadedBytes_) {
      // Too large to have been read: moved aside whole instead.
      if (::access(aside.c_str(), F_OK) == 0) continue;
      if (::rename(path_.c_str(), aside.c_str()) != 0) {
        error = errno;
        break;
      }
      if (!(error = AtomicFile::syncFolder(folder))) return keptAs_ = aside;
      (void)::rename(aside.c_str(), path_.c_str());  // back in place, left alone
      break;
    }
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = errno;
      break;
    }
    error = AtomicFile::writeAll(fd, *loadedBytes_);
    if (!error && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    // The copy's name on disk too before the original is replaced: a crash
    // must not leave the rewritten file without the copy.
    if (!error) error = AtomicFile::syncFolder(folder);
    if (!error) return keptAs_ = aside;
    ::unlink(aside.c_str());
    break;
  }
  // Nothing may replace the only copy: changes stay in memory.
  refuse(PreferencesNotice::Kind::notKeptAside, std::strerror(error ? error : EEXIST));
  return std::nullopt;
}

void JsonFileUserDefaults::noteWhatWasSalvaged() {
  notice_ = salvage_;
  notice_->path = keptAs_.value_or(path_);
  notice_->keptAny = !values_.empty();
}

void JsonFileUserDefaults::finishLoading(const std::vector<std::string>& unusable) {
  std::vector<std::string> present;
  for (const std::string& key : unusable)
    if (contains(key)) present.push_back(key);
  // Removed only once the file as it was is safe beside it.
  if (!present.empty() && keepAside()) {
    for (const std::string& key : present) {
      values_.erase(values_.find(key));
      salvage_.unreadable.push_back(key);
    }
    scheduleWrite();
    noteWhatWasSalvaged();
  }
  // Said once, now that every value the app could not use is known.
  if (notice_ && notice_->kind == PreferencesNotice::Kind::salvaged) StandardErrorLine::say(notice_->sentence());
}

void JsonFileUserDefaults::refuse(PreferencesNotice::Kind kind, const std::string& reason) {
  notice_ = PreferencesNotice{};
  notice_->kind = kind;
  notice_->path = path_;
  notice_->reason = reason;
  writable_ = false;
  StandardErrorLine::say(notice_->sentence());
}

CodexJSON JsonFileUserDefaults::value(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? CodexJSON() : it->second;
}

bool JsonFileUserDefaults::contains(std::string_view key) const { return values_.find(key) != values_.end(); }

bool JsonFileUserDefaults::set(std::string_view key, CodexJSON value) {
  if (!isStorableInJSON(value)) return false;
  values_[std::string(key)] = std::move(value);
  scheduleWrite();
  return true;
}

bool JsonFileUserDefaults::setTogether(const CodexJSON::Object& values) {
  if (!storeTogether(values_, values)) return false;
  scheduleWrite();
  return true;
}

void JsonFileUserDefaults::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  scheduleWrite();
}

void JsonFileUserDefaults::scheduleWrite() {
  if (!writable_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = values_;  // only the newest state needs writing
  }
  shared_->changed.notify_all();
}

bool JsonFileUserDefaults::flush(double timeoutSeconds) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [&] { return !shared_->pending && !shared_->writing; });
}

bool JsonFileUserDefaults::removeFileAndStopWriting() {
  writable_ = false;
  flush();
  {
    // A write still stuck past the deadline is dropped before it starts.
    std::lock_guard lock(shared_->mutex);
    shared_->pending.reset();
  }
  const bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  AtomicFile::removeStaleTemporaries(path_);
  // The copies kept aside of a damaged file are preferences too.
  const std::filesystem::path file(path_);
  std::error_code error;
  for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
    if (isKeptAsideName(it->path().filename().string(), file.filename().string())) ::unlink(it->path().c_str());
  // Only an empty folder goes: anything the user keeps there stays.
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  return removed;
}

UserDefaults::SaveCheck JsonFileUserDefaults::changesSaved() {
  if (!writable_) {
    const std::string problem = notice_ ? notice_->sentence() : std::string("Your preferences are no longer saved.");
    return [problem] { return std::optional<std::string>(problem); };
  }
  return [shared = shared_, path = path_]() -> std::optional<std::string> {
    std::unique_lock lock(shared->mutex);
    if (!shared->changed.wait_for(lock, std::chrono::duration<double>(saveDeadline),
                                  [&] { return !shared->pending && !shared->writing; }))
      return QStringLiteral("Your preferences could not be saved to %1 in time.")
          .arg(QString::fromStdString(path))
          .toStdString();
    // The last write held every change made so far.
    if (shared->writeError) return shared->writeError->message.toStdString();
    return std::nullopt;
  };
}

std::optional<UserDefaultsError> JsonFileUserDefaults::writeError() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->writeError;
}
