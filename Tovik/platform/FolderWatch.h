#pragma once
// The entries of one folder: listing their names, and hearing when an entry
// is added, removed or renamed (inotify on Linux). Opening and listing may
// block on a slow file system, so both run on any thread; the events are
// delivered on the main thread once resumed.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class FolderWatch {
 public:
  using Names = std::set<QString>;
  virtual ~FolderWatch() = default;

  // Main thread, once: `changed` runs after each batch of entry changes.
  virtual void resume(std::function<void()> changed) = 0;

  // The folder's entry names, hidden ones included, not recursive; none
  // when it cannot be listed. Any thread.
  static std::optional<Names> listNames(const QString& folder);
  // An inotify watch on the folder's entries; none when it cannot be had.
  // Any thread.
  static std::unique_ptr<FolderWatch> inotify(const QString& folder);
};
