#pragma once
// Preferences in one JSON object on disk, `$XDG_CONFIG_HOME/Tovik/defaults.json`
// (default `~/.config`). Reads come from memory; every change is written
// atomically (temporary file, fsync, rename) by a background thread, so the
// main thread never waits for the disk and a crash leaves the old or the new
// file, never half of one. JSON keeps the kinds of the values (Boolean,
// number, text), which the preference load rules check.

#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "UserDefaults.h"

// What went wrong with the preferences file, as the sentence to show.
struct UserDefaultsError {
  QString message;
};

class JsonFileUserDefaults final : public UserDefaults {
 public:
  // Reads the file at once, after removing the temporary files of writes
  // that a killed process left beside it. A file that is not valid JSON is
  // kept aside (as "defaults.json.corrupt-" plus a time stamp, on disk
  // before anything else changes) so that nothing in it is lost; every
  // member of its object that can be read is kept and written back at once,
  // the others take their defaults. A file that exists but cannot be read,
  // or anything other than a regular file (a folder, a pipe, a device), is
  // never replaced: changes then stay in memory. A link is followed, also to
  // a file that does not exist yet, and its target written. What a salvage
  // lost is said on standard error by finishLoading, once the app's own
  // load rules have run, so that the one line is the whole truth.
  explicit JsonFileUserDefaults(std::string path);
  // Writes what is still pending, waiting at most a few seconds.
  ~JsonFileUserDefaults() override;

  // `$XDG_CONFIG_HOME/Tovik/defaults.json`; a relative XDG_CONFIG_HOME is
  // ignored, as the XDG base directory rules say.
  static std::string standardPath();

  CodexJSON value(std::string_view key) const override;
  bool contains(std::string_view key) const override;
  bool set(std::string_view key, CodexJSON value) override;
  void remove(std::string_view key) override;
  bool setTogether(const CodexJSON::Object& values) override;
  SaveCheck changesSaved() override;
  void finishLoading(const std::vector<std::string>& unusable) override;
  std::optional<PreferencesNotice> loadProblem() const override { return notice_; }

  // Waits until every change so far is on disk or the deadline passes;
  // true when nothing is pending any more.
  bool flush(double timeoutSeconds = 5.0);
  // For the self-removal: lets the pending write end, removes the file (with
  // what killed writes left beside it and the copies kept aside of a
  // damaged file) and its folder when nothing else is in it, and keeps every
  // later change in memory only. False when the file stays.
  bool removeFileAndStopWriting();

  const std::string& path() const { return path_; }
  // The last write failure, if the last write failed.
  std::optional<UserDefaultsError> writeError() const;

 private:
  void load();
  // Leaves what stands at the path alone: changes stay in memory.
  void refuse(PreferencesNotice::Kind kind, const std::string& reason);
  // Keeps the file as it was read beside it under a name of its own; the
  // kept file's path, or none (with the reason in `notice_`).
  std::optional<std::string> keepAside();
  void noteWhatWasSalvaged();
  void scheduleWrite();
  void writerLoop();

  std::string path_;
  // The folder the file was asked for in ("~/.config/Tovik"), also when the
  // file is a link to another place.
  std::string folder_;
  CodexJSON::Object values_;  // main thread
  std::optional<PreferencesNotice> notice_;
  std::optional<std::string> loadedBytes_;  // the file as read at start, if it could be
  std::optional<std::string> keptAs_;
  PreferencesNotice salvage_;  // what was lost of it, when the file had to be salvaged
  bool writable_ = true;

  // Shared with the writer thread.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<CodexJSON::Object> pending;
    bool writing = false;
    bool stopping = false;
    std::optional<UserDefaultsError> writeError;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread writer_;
};
