/*
 * Carries a drop through a chain of main-thread steps around one background save. handle creates
 * an Import, whose start claims the shared import state and begins the animation; saveAll then
 * copies the files on a worker. saved continues to failed, or to barFull after a wait, and the
 * paths end in finish. The pending callbacks hold the shared pointer that keeps the Import alive.
 * After each wait the steps compare ids, so an older import stops touching what a newer drop has
 * claimed.
 */
#include "FileDropHandler.h"

#include <QUuid>
#include <algorithm>
#include <memory>

#include "AppState.h"
#include "BotEmote.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "OffMainThread.h"
#include "QtScheduler.h"
#include "ShelfStore.h"
#include "SoundEngine.h"
#include "UploadSequenceEngine.h"

namespace FileDropHandler {
namespace {

// A URL ending in a slash has no file name, so the whole URL is shown instead.
QString lastComponent(const QUrl& url) { return url.fileName().isEmpty() ? url.toDisplayString() : url.fileName(); }

// One import, alive until its last step.
struct Import : std::enable_shared_from_this<Import> {
  // Held by reference, so the state must outlive every pending callback.
  AppState& state;
  Services services;
  QUuid id = QUuid::createUuid();
  // The engine's number for this drop. It is checked apart from id, which guards the fields in
  // state.
  QUuid dropID;
  int count = 0;

  Import(AppState& s, Services sv) : state(s), services(std::move(sv)) {}

  bool current() const { return state.shelfImportID == id; }
  bool uploading() const { return state.view() == IslandView::uploading; }
  UploadSequenceEngine& engine() const { return *services.engine; }

  void start(const QList<QUrl>& urls) {
    count = static_cast<int>(urls.size());
    state.shelfImportID = id;
    state.shelfImportName = count == 1 ? lastComponent(urls.front()) : QStringLiteral("%1 files").arg(count);
    state.shelfImportCount = count;
    state.shelfImportFailure.set(std::nullopt);
    state.droppedFile.set(std::nullopt);
    state.uploadProgress.set(0);
    state.fileDragOver.set(false);
    // A drop that arrives without a drag finds the engine inactive, so it has to enter the zone
    // before performDrop.
    if (!engine().isActive) engine().enterZone(dropPointX, dropPointY);
    dropID = engine().performDrop(uploadDuration);
    state.uploadDuration = uploadDuration;
    state.uploadStartTime = services.scheduler->now();
    state.view.set(IslandView::uploading);
    services.notifications->post(NotificationName::botGulp);
    services.play(QStringLiteral("new-gulp"));
    services.notifications->post(NotificationName::botMorphTo, 0.0);
  }

  void saved(const Outcome& outcome) {
    // Comes before the check for a newer import, since files already saved belong on the shelf
    // either way.
    services.shelf->reload();
    if (!current()) return finish();
    // One failure sends the whole batch this way, even when other files were saved.
    if (!outcome.failed.isEmpty()) return failed(outcome);
    if (!uploading() || engine().dropID != dropID) return finish();
    // front() is valid here: handle refuses an empty list and nothing failed, so at least one file
    // was saved.
    state.droppedFile.set(DroppedFile{outcome.saved.front(), lastComponent(outcome.saved.front())});
    state.uploadProgress.set(1);
    engine().confirmSaved(dropID);
    // Waits out the rest of the animation. If the sum is 2.5 and tRef() gives 1.0, the wait is
    // 1.5; if it gives 3.0, max makes it 0.
    const double wait = std::max(0.0, engine().uploadDuration + UploadSequenceEngine::progressLead - engine().tRef());
    auto self = shared_from_this();
    services.scheduler->after(wait, [self] { self->barFull(); });
  }

  void failed(const Outcome& outcome) {
    if (engine().dropID == dropID) engine().clear();
    state.uploadProgress.set(0);
    // If one of three files fails, this holds one message, one URL and a saved count of 2.
    state.shelfImportFailure.set(ShelfImportFailure{outcome.messages.join(QLatin1Char('\n')), outcome.failed,
                                                    static_cast<int>(outcome.saved.size())});
    if (uploading()) state.view.set(IslandView::upload);
    services.play(QStringLiteral("new-error"));
    finish();
  }

  void barFull() {
    if (!current() || !uploading()) return finish();
    services.play(QStringLiteral("new-approve"));
    services.notifications->post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::happy));
    if (count > 1) {
      engine().clear();
      state.view.set(IslandView::upload);
      return finish();
    }
    auto self = shared_from_this();
    services.scheduler->after(cardDelay, [self] {
      // Checked again because the user may have left the page, or dropped something else, during
      // the delay.
      if (self->current() && self->uploading()) {
        self->state.uploadProgress.set(0);
        self->state.view.set(IslandView::choose);
      }
      self->finish();
    });
  }

  void finish() {
    // An import that has been overtaken also ends here and must leave the newer one's fields
    // alone.
    if (current()) {
      state.shelfImportID.reset();
      state.shelfImportName.reset();
      state.uploadStartTime.reset();
    }
    // On the choose page the engine keeps its drop; on any other page it is cleared, provided the
    // drop is still this one.
    if (state.view() != IslandView::choose && engine().dropID == dropID) engine().clear();
  }
};

}  // namespace

Outcome saveAll(const QList<QUrl>& urls, const ShelfFileStorage& storage) {
  Outcome outcome;
  for (const QUrl& url : urls) {
    const ShelfFileStorage::Result result = storage.save(url);
    if (result.copy) {
      outcome.saved.push_back(*result.copy);
    } else {
      outcome.failed.push_back(url);
      // Relies on a Result without a copy carrying an error.
      outcome.messages.push_back(lastComponent(url) + QStringLiteral(": ") + result.error->description);
    }
  }
  return outcome;
}

Services Services::standard() {
  return {.scheduler = &QtScheduler::shared(),
          .notifications = &NotificationCenter::defaultCenter(),
          .engine = &UploadSequenceEngine::shared(),
          .shelf = &ShelfStore::shared(),
          .play = [](const QString& name) { SoundEngine::shared().play(name); },
          .runOffMain = [](std::function<Outcome()> work,
                           std::function<void(Outcome)> done) { ::runOffMain(std::move(work), std::move(done)); }};
}

void handle(const QList<QUrl>& urls, AppState& state, const ShelfFileStorage& storage) {
  handle(urls, state, storage, Services::standard());
}

void handle(const QList<QUrl>& urls, AppState& state, const ShelfFileStorage& storage, const Services& services) {
  if (urls.isEmpty()) return;
  auto import = std::make_shared<Import>(state, services);
  import->start(urls);
  // The worker gets its own copies of the list and storage; the Import, and with it the state, is
  // used only in the completion callback.
  services.runOffMain([urls, storage] { return saveAll(urls, storage); },
                      [import](const Outcome& outcome) { import->saved(outcome); });
}

}  // namespace FileDropHandler
