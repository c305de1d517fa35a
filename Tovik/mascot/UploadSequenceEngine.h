#pragma once
// The shared model of the file-drop animation: where a file drag entered and
// moves over the open island, and whether the animation runs.

#include <QUuid>
#include <optional>

class UploadSequenceEngine {
 public:
  static UploadSequenceEngine& shared();

  // A file drag entered the island at a point of the open island's content
  // (origin top-left, y downwards): the animation restarts.
  void enterZone(double x, double y);
  // The drag moved to that point.
  void updateCursor(double x, double y);

  bool isActive = false;
  std::optional<double> dropWallTime;
  std::optional<QUuid> dropID;

  double cursorX() const { return cursorX_; }
  double cursorY() const { return cursorY_; }

 private:
  double cursorX_ = 0;
  double cursorY_ = 0;
};
