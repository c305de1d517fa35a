#pragma once
// The shared model of the file-drop animation: where a file drag entered and
// moves over the open island, whether the animation runs, and the timeline of
// one drop. Instants are seconds on the monotonic clock, so a change of the
// wall clock can neither freeze nor jump a drop. Main thread only.

#include <QUuid>
#include <functional>
#include <optional>

class UploadSequenceEngine {
 public:
  static UploadSequenceEngine& shared();
  UploadSequenceEngine();

  // Timeline instants, seconds.
  static constexpr double choosingStart = 1.55;
  static constexpr double dropStart = 1.95;
  static constexpr double progressLead = 3.25;  // P = lead + upload duration
  static constexpr double capShare = 0.9;       // the timeline waits at 0.9 D + lead until saved

  // The monotonic clock the instants are read from; tests set their own.
  std::function<double()> clock;

  // A file drag entered the island at a point of the open island's content
  // (origin top-left, y downwards), or a drop arrived without one: choosing
  // restarts.
  void enterZone(double x, double y);
  // The drag moved to that point.
  void updateCursor(double x, double y);
  // The files were dropped: the swallow starts and waits at the cap until
  // `confirmSaved` with the returned id.
  QUuid performDrop(double uploadDuration);
  // The copies are saved: the timeline goes on from where it stands. A stale
  // id, or no drop, changes nothing.
  void confirmSaved(const QUuid& id);
  // The timeline's time at a monotonic instant; 0 while inactive.
  double tRef(double now) const;
  double tRef() const { return tRef(clock()); }
  // Ends the sequence.
  void clear();

  bool isActive = false;
  std::optional<double> dropWallTime;  // monotonic instant the drop timeline counts from
  std::optional<QUuid> dropID;
  bool saveConfirmed = false;
  double uploadDuration = 2.4;
  double entryWallTime = 0;

  double cursorX() const { return cursorX_; }
  double cursorY() const { return cursorY_; }

 private:
  double cursorX_ = 0;
  double cursorY_ = 0;
};
