/*
 * Lists a folder with readdir and watches its entries with inotify. The watch exists as soon as
 * inotify returns, so the kernel queues changes from then on, while resume only attaches the
 * notifier that leads to drain. A caller can therefore open the watch, list the folder and then
 * resume, and still hear of changes made in between.
 */
#include "FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

class InotifyFolderWatch final : public FolderWatch {
 public:
  explicit InotifyFolderWatch(int descriptor) : fd_(descriptor) {}
  ~InotifyFolderWatch() override;
  void resume(std::function<void()> changed) override;

 private:
  void drain();

  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> changed_;
};

}  // namespace

std::optional<FolderWatch::Names> FolderWatch::listNames(const QString& folder) {
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) return std::nullopt;
  Names names;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.insert(QFile::decodeName(name));
    errno = 0;
  }
  const bool failed = errno != 0;
  closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

std::unique_ptr<FolderWatch> FolderWatch::inotify(const QString& folder) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  // Entries only: a file growing while it downloads changes no entry.
  constexpr uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
  // IN_ONLYDIR makes this fail when the path is not a folder.
  if (inotify_add_watch(fd, QFile::encodeName(folder).constData(), entryEvents) < 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyFolderWatch>(fd);
}

InotifyFolderWatch::~InotifyFolderWatch() {
  // The notifier must go before the descriptor it watches is closed.
  notifier_.reset();
  close(fd_);
}

void InotifyFolderWatch::resume(std::function<void()> changed) {
  changed_ = std::move(changed);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

// Reads every queued event and reports the batch once: the listing that
// follows sees all of them.
void InotifyFolderWatch::drain() {
  // The events are not parsed; reading merely empties the queue. The descriptor is non-blocking,
  // so read returns -1 once nothing is left and the loop ends.
  alignas(inotify_event) std::array<char, 4096> buffer;
  bool any = false;
  while (read(fd_, buffer.data(), buffer.size()) > 0) any = true;
  if (any && changed_) changed_();
}
