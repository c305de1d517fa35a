#pragma once
// A text that may name a moment relative to now ("Checked 5 minutes ago").
// It is worded again each time it is drawn, and while it is shown it asks to
// be drawn again when its wording would next change, so the age it names
// keeps up with the clock: every second for the first minute, every minute
// for the first hour, and so on.

#include <QLabel>
#include <QTimer>
#include <functional>
#include <optional>

class RelativeTimeLabel : public QLabel {
 public:
  struct Wording {
    std::function<QString(double now)> text;
    // The moment the text names; none when it names none.
    std::function<std::optional<double>()> moment;
  };

  // `now` in Unix seconds.
  RelativeTimeLabel(Wording wording, std::function<double()> now, QWidget* parent = nullptr);

  // Words the text at once (what it describes changed).
  void reword();

  // Seconds from `now` until the relative description of `moment` changes.
  static double untilRewording(double moment, double now);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Wording wording_;
  std::function<double()> now_;
  QTimer nextWording_;
};
