#pragma once
// Tells when a download has just finished in one folder. It never reads a
// file: it compares listings of the folder's names. A name is a finished
// download when it is new since the last listing, is not hidden, does not
// look partial ("report.pdf.crdownload"), and no partial sibling of it
// ("report.pdf.part") is listed beside it: Firefox creates the final name
// empty at the start and renames the partial file over it at the end. A
// listing that brings three or more such names (an archive unpacked, a
// batch copied) tells nothing.
//
// The state is the main thread's; listing and opening the folder run off it,
// and a result that comes back after stop() or a newer start() is dropped.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "FolderWatch.h"

class DownloadWatcher {
 public:
  using Names = FolderWatch::Names;

  struct Services {
    // Lists the folder; any thread.
    std::function<std::optional<Names>(const QString& folder)> readNames;
    // Opens the folder's change events; any thread.
    std::function<std::unique_ptr<FolderWatch>(const QString& folder)> openWatch;
    // Runs `work` off the main thread, then `done` on it.
    std::function<void(std::function<void()> work, std::function<void()> done)> runOffMain;

    // inotify and the thread pool.
    static Services standard();
  };

  // At most this many finished names in one listing are told.
  static constexpr size_t mostAnnounced = 2;

  DownloadWatcher(QString folder, Services services);
  DownloadWatcher(const DownloadWatcher&) = delete;
  DownloadWatcher& operator=(const DownloadWatcher&) = delete;

  // Called on the main thread with one finished file name.
  std::function<void(const QString&)> onNewFile;

  // Lists the folder and begins watching it; nothing while watching or
  // starting. A folder that cannot be listed or watched leaves it idle.
  void start();
  // Ends watching; results under way are dropped.
  void stop();

  bool isWatching() const { return watch_ != nullptr; }
  // Opening or listing the folder is under way.
  bool isListing() const { return starting_ || scanning_; }
  const QString& folder() const { return folder_; }
  // The names seen at the last completed listing, but for those still
  // waiting beside a partial sibling.
  const Names& known() const { return known_; }

  // Neither hidden nor partial.
  static bool isComplete(const QString& name);
  // The names of a listing that count as there: all but those listed beside
  // a partial sibling.
  static Names settled(const Names& listing);

 private:
  void changed();
  void scanned(const std::optional<Names>& listing);

  QString folder_;
  Services services_;
  std::unique_ptr<FolderWatch> watch_;
  Names known_;
  // Renewed by start() and stop(): work carrying an older one is dropped.
  uint64_t generation_ = 0;
  bool starting_ = false;
  bool scanning_ = false;
  bool scanAgain_ = false;
  // Work that ends after the watcher finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
