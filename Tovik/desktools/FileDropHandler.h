#pragma once
// Imports files dropped on the island into the shelf: runs the swallow
// animation, saves each file off the main thread, then hands one saved file
// to the file card, shows the shelf after several, or reports what failed.
// Main thread only; the import id guards every write after a wait, so a newer
// drop wins.

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

#include "ShelfFileStorage.h"

class AppState;
class NotificationCenter;
class Scheduler;
class ShelfStore;
class UploadSequenceEngine;

namespace FileDropHandler {

// What the saves of one import produced, in drop order.
struct Outcome {
  QList<QUrl> saved;
  QList<QUrl> failed;
  QStringList messages;
};

struct Services {
  Scheduler* scheduler = nullptr;
  NotificationCenter* notifications = nullptr;
  UploadSequenceEngine* engine = nullptr;
  ShelfStore* shelf = nullptr;
  std::function<void(const QString&)> play;
  // Runs `work` off the main thread and `done` with its result back on it.
  std::function<void(std::function<Outcome()> work, std::function<void(Outcome)> done)> runOffMain;

  static Services standard();
};

// The drop animation's length and the pauses after the save.
inline constexpr double uploadDuration = 2.4;
inline constexpr double cardDelay = 1.0;  // from the check mark to the file card
inline constexpr double dropPointX = 54;  // where a drop without a drag enters
inline constexpr double dropPointY = 96;

// Saves every file in order; a failure becomes "name: reason".
Outcome saveAll(const QList<QUrl>& urls, const ShelfFileStorage& storage);

void handle(const QList<QUrl>& urls, AppState& state, const ShelfFileStorage& storage);
void handle(const QList<QUrl>& urls, AppState& state, const ShelfFileStorage& storage, const Services& services);

}  // namespace FileDropHandler
