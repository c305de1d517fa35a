#pragma once
// The teleprompter's script, scroll speed and text size (kept in the user's
// preferences), whether it plays or is being edited, and the scroll position
// in points from the top of the laid-out script with its limit. The text
// view reports the laid-out heights (`updateBounds`) and follows every move
// of the position (`scrollChanges`); the controller's timer advances it.
// There is one, AppState's. Main thread only.
//
// Preferences: a stored speed or size is any JSON number; anything else
// counts as missing. Out-of-range values are clamped, never refused, and
// loading writes nothing back. Non-finite heights, positions and elapsed
// times are ignored.

#include <QObject>
#include <QString>
#include <optional>

#include "Published.h"

class UserDefaults;

class TeleprompterModel : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* scriptKey = "teleprompter.script";
  static constexpr const char* speedKey = "teleprompter.speed";
  static constexpr const char* fontSizeKey = "teleprompter.fontSize";
  static constexpr double defaultSpeed = 28, minSpeed = 12, maxSpeed = 80;
  static constexpr double defaultFontSize = 24, minFontSize = 18, maxFontSize = 36;

  explicit TeleprompterModel(UserDefaults& defaults);

  const Published<QString>& script() const { return script_; }
  const Published<double>& speed() const { return speed_; }
  const Published<double>& fontSize() const { return fontSize_; }
  // Saved at once; see the rules of each in the source.
  void setScript(const QString& script);
  void setSpeed(double speed);
  void setFontSize(double size);

  // Set by the model and the controller; the text view also pauses playing.
  Published<bool> isPlaying{false};
  Published<bool> isEditing{false};
  Published<std::optional<QString>> shortcutNotice;

  double offset() const { return offset_; }
  double maxOffset() const { return maxOffset_; }

  // Something but white space to read.
  bool canRead() const;
  void togglePlayback();
  // Leaving editing returns to the top; entering keeps the position.
  void setEditing(bool editing);
  // One step of playback, `elapsed` seconds at the current speed.
  void advance(double elapsed);
  void updateBounds(double contentHeight, double viewportHeight);
  // A position the user scrolled to: pauses playback.
  void seek(double offset);
  void restart();
  void clearScript();

  static double clampedSpeed(double speed);
  static double clampedFontSize(double size);

 signals:
  // The new position, at every change of it.
  void scrollChanges(double offset);

 private:
  void moveTo(double offset);
  void pause();
  void fontSizeAssigned(double previous);

  UserDefaults& defaults_;
  Published<QString> script_;
  Published<double> speed_;
  Published<double> fontSize_;
  double offset_ = 0;
  double maxOffset_ = 0;
};
