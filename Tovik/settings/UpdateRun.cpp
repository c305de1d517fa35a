// One installation: download, unpack and check off the main thread, save the
// notes, swap the bundle and relaunch; any failure ends in the failed phase
// with the failure's sentence and no update folder left.
#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QUuid>

#include <system_error>
#include <variant>

#include "UpdateChecker.h"
#include "UpdateDownload.h"
#include "UpdateInstaller.h"
#include "UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using UpdateInstaller::Failure;

// Holds either the result of the work or the reason it failed. T must differ from Failure, or
// get_if could not tell the two apart.
template <typename T>
using Outcome = std::variant<T, Failure>;

// Runs `call` on the main thread unless the checker that `alive` stands for
// is gone by then; the application object outlives every worker.
void onMain(const std::weak_ptr<void>& alive, std::function<void()> call) {
  // Queued even when called from the main thread. The weak pointer is tested when the call runs,
  // not when it is posted, because the checker may go away in between.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive, call = std::move(call)] {
        if (alive.lock()) call();
      },
      Qt::QueuedConnection);
}

// Runs `work` on a thread of its own and hands its outcome to `done` on the
// main thread. Anything thrown that is not an installer failure counts as a
// failed download.
template <typename T>
void offMain(const std::weak_ptr<void>& alive, std::function<T()> work, std::function<void(Outcome<T>)> done) {
  QThread* thread = QThread::create([alive, work = std::move(work), done = std::move(done)] {
    // This starting value is what remains when the catch-all below swallows an exception.
    Outcome<T> outcome = Failure::download;
    try {
      outcome = work();
    } catch (const UpdateInstaller::Error& error) {
      outcome = error.failure();
    } catch (...) {
    }
    onMain(alive, [done, outcome] { done(outcome); });
  });
  // The thread object deletes itself once its work is over; nobody else keeps a pointer to it.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void removeFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

QString sentence(Failure failure) { return QString::fromUtf8(UpdateInstaller::text(failure)); }

}  // namespace

void UpdateChecker::install() {
  const Phase current = phase();
  // Installing starts from an offer or, as a retry, from a failure that still has its feed. The
  // downloading phase set below makes a second call return here.
  if (!current.feed || (current.kind != Phase::available && current.kind != Phase::failed)) return;
  // A copy, because the phase changes many times before the worker and its callbacks are done with
  // the feed.
  const UpdateFeed feed = *current.feed;
  if (!canInstall()) return phase.set(Phase::with(Phase::manual, feed));
  phase.set(Phase::with(Phase::downloading, feed, 0));
  hintActive.set(false);

  std::error_code error;
  const fs::path temporary = services_.temporaryFolder();
  const fs::path folder =
      temporary / ("tovik-update-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
  // create_directory also returns false for a folder that already exists, so a folder made by
  // someone else is never used. The test for an empty path comes first, or the folder would be
  // created relative to the working directory.
  if (temporary.empty() || !fs::create_directory(folder, error) || error)
    return runFailed(feed, sentence(Failure::download));
  fs::permissions(folder, fs::perms::owner_all, error);

  const QString version = services_.version;
  const std::weak_ptr<void> alive = alive_;
  // Called on the worker thread, so it only posts; the phase itself is touched on the main thread.
  auto report = [this, alive, feed](double fraction) { onMain(alive, [this, feed, fraction] { progress(feed, fraction); }); };
  offMain<fs::path>(
      alive,
      [feed, folder, version, report] {
        // Created inside the worker because a network manager belongs to the thread that made it,
        // and the download's event loop runs there.
        QNetworkAccessManager session;
        session.setCache(nullptr);
        session.setCookieJar(nullptr);
        session.setTransferTimeout(static_cast<int>(transferTimeout * 1000));
        return UpdateInstaller::download(feed, folder, session, report, version);
      },
      [this, feed, folder](Outcome<fs::path> archive) {
        if (const auto* failure = std::get_if<Failure>(&archive)) {
          removeFolder(folder);
          return runFailed(feed, sentence(*failure));
        }
        runDownloaded(feed, folder, std::get<fs::path>(archive));
      });
}

void UpdateChecker::progress(const UpdateFeed& feed, double fraction) {
  const Phase current = phase();
  // Fractions only move forward, and one that arrives in another phase is dropped, so it cannot
  // bring back the downloading phase.
  if (current.kind != Phase::downloading || fraction <= current.fraction) return;
  phase.set(Phase::with(Phase::downloading, feed, fraction));
}

void UpdateChecker::runDownloaded(const UpdateFeed& feed, const fs::path& folder, const fs::path& archive) {
  phase.set(Phase::with(Phase::installing, feed));
  // Path and key are copied here on the main thread, so the worker never reads the checker's
  // members.
  const fs::path bundle = services_.bundle;
  const std::string key = services_.config ? services_.config->publicKey : std::string();
  offMain<fs::path>(
      alive_, [archive, feed, bundle, key] { return UpdateInstaller::prepare(archive, feed.version, feed.build, bundle, key); },
      [this, feed, folder](Outcome<fs::path> staged) {
        // The download folder goes whether or not prepare succeeded. The staged path is still
        // needed by runPrepared, so it must not lie inside this folder.
        removeFolder(folder);
        if (const auto* failure = std::get_if<Failure>(&staged)) return runFailed(feed, sentence(*failure));
        runPrepared(feed, std::get<fs::path>(staged));
      });
}

void UpdateChecker::runPrepared(const UpdateFeed& feed, const fs::path& staged) {
  WhatsNew::Saved saved{QString::fromStdString(feed.version), {}, feed.changelog};
  for (const std::string& note : feed.notes) saved.notes << QString::fromStdString(note);
  // Saved before the swap and the relaunch, since this process may not get another chance once the
  // new program starts.
  store_.save(saved);
  phase.set(Phase::with(Phase::restarting, feed));
  const fs::path bundle = services_.bundle;
  offMain<bool>(
      alive_,
      [bundle, staged] {
        UpdateInstaller::replace(bundle, staged);
        return true;
      },
      [this, feed](Outcome<bool> replaced) {
        if (const auto* failure = std::get_if<Failure>(&replaced)) return runFailed(feed, sentence(*failure));
        runReplaced(feed);
      });
}

void UpdateChecker::runReplaced(const UpdateFeed& feed) {
  const QString program = QString::fromStdString((services_.bundle / "bin/Tovik").string());
  // On success the phase stays at restarting; only a refused relaunch asks for a restart by hand.
  if (!services_.relaunch(program)) phase.set(Phase::with(Phase::needsRestart, feed));
}

void UpdateChecker::runFailed(const UpdateFeed& feed, const QString& message) {
  // The hint that install turned off comes back, so a failure is noticed. install accepts the
  // failed phase, which allows another try.
  hintActive.set(true);
  phase.set(Phase::failure(feed, message));
}
