#include "DownloadWatcher.h"

#include <array>
#include <utility>
#include <vector>

#include "OffMainThread.h"

namespace {

// The endings browsers and download tools give a file while it arrives.
constexpr std::array<const char*, 6> partialEndings{"crdownload", "download", "part", "partial", "tmp", "opdownload"};

// The length of the partial ending (with its dot) the name carries, or 0.
qsizetype partialEndingLength(const QString& name) {
  const QString lower = name.toLower();
  for (const char* ending : partialEndings) {
    const QString suffix = QLatin1Char('.') + QLatin1String(ending);
    if (lower.endsWith(suffix)) return suffix.size();
  }
  return 0;
}

}  // namespace

DownloadWatcher::Services DownloadWatcher::Services::standard() {
  return {.readNames = FolderWatch::listNames,
          .openWatch = FolderWatch::inotify,
          .runOffMain = [](std::function<void()> work,
                           std::function<void()> done) { ::runOffMain(std::move(work), std::move(done)); }};
}

DownloadWatcher::DownloadWatcher(QString folder, Services services)
    : folder_(std::move(folder)), services_(std::move(services)) {}

bool DownloadWatcher::isComplete(const QString& name) {
  return !name.startsWith(QLatin1Char('.')) && partialEndingLength(name) == 0;
}

DownloadWatcher::Names DownloadWatcher::settled(const Names& listing) {
  Names names = listing;
  for (const QString& name : listing)
    if (const qsizetype ending = partialEndingLength(name)) names.erase(name.chopped(ending));
  return names;
}

void DownloadWatcher::start() {
  if (watch_ || starting_) return;
  starting_ = true;
  const uint64_t token = ++generation_;
  struct Opened {
    std::optional<Names> names;
    std::unique_ptr<FolderWatch> watch;
  };
  auto opened = std::make_shared<Opened>();
  services_.runOffMain(
      [opened, folder = folder_, read = services_.readNames, open = services_.openWatch] {
        opened->names = read(folder);
        if (opened->names) opened->watch = open(folder);
      },
      [this, alive = std::weak_ptr<int>(alive_), token, opened] {
        if (alive.expired() || generation_ != token) return;  // a watch opened for nothing closes with `opened`
        starting_ = false;
        if (!opened->names || !opened->watch) return;
        known_ = settled(*opened->names);
        watch_ = std::move(opened->watch);
        watch_->resume([this] { changed(); });
        // A name that came between the listing and the watch.
        changed();
      });
}

void DownloadWatcher::stop() {
  ++generation_;
  starting_ = scanning_ = scanAgain_ = false;
  watch_.reset();
}

void DownloadWatcher::changed() {
  if (!watch_) return;
  if (scanning_) {
    // Any number of changes during one listing make one more listing.
    scanAgain_ = true;
    return;
  }
  scanning_ = true;
  const uint64_t token = generation_;
  auto listing = std::make_shared<std::optional<Names>>();
  services_.runOffMain([listing, folder = folder_, read = services_.readNames] { *listing = read(folder); },
                       [this, alive = std::weak_ptr<int>(alive_), token, listing] {
                         if (alive.expired() || generation_ != token || !watch_) return;
                         scanning_ = false;
                         const bool again = std::exchange(scanAgain_, false);
                         scanned(*listing);  // the callback may stop or drop the watcher
                         if (again && !alive.expired()) changed();
                       });
}

void DownloadWatcher::scanned(const std::optional<Names>& listing) {
  // A folder that cannot be listed now keeps what was seen before.
  if (!listing) return;
  const Names now = settled(*listing);
  std::vector<QString> fresh;
  for (const QString& name : now)
    if (!known_.contains(name) && isComplete(name)) fresh.push_back(name);
  known_ = now;
  if (!fresh.empty() && fresh.size() <= mostAnnounced && onNewFile) onNewFile(fresh.front());
}
