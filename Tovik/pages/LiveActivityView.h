#pragma once
// The one live thing the resting island shows beside the notch: a volume or
// brightness level, a notch banner, the countdown of a meeting about to
// start, the equaliser while music plays, or the number of files on the
// shelf, by that priority. A new choice fades in from 80 % size while the
// old one fades out. Drawn by the island into the frame the team strip
// gives it; main thread only.

#include <QDateTime>
#include <QStaticText>
#include <optional>

#include "HUDLevel.h"
#include "IslandMotion.h"
#include "NotchBanner.h"
#include "NotchHUD.h"

class AppState;
class QPainter;

class LiveActivityView {
 public:
  enum class Kind { none, level, banner, countdown, equalizer, shelf };

  // What the view reads of the app's shared services.
  struct Inputs {
    std::optional<NotchHUD> hud;
    std::optional<NotchBanner> banner;
    std::optional<QDateTime> meetingStart;  // the next meeting's
    bool playing = false;
    int shelfCount = 0;
    bool operator==(const Inputs&) const = default;
  };

  static constexpr double countdownAhead = 600;   // seconds before a start the countdown shows
  static constexpr double countdownBehind = 300;  // and after it
  static constexpr double countdownStep = 15;     // seconds between its redraws
  static constexpr double levelBarWidth = 64;

  static Kind choose(const Inputs& inputs, const QDateTime& now);
  // Whole minutes left, rounded up ("10m"), or "now" from the start on.
  static QString countdownText(double secondsAhead);

  // The island's store and the app's shared services as they are now.
  static Inputs current(const AppState& state);

  // Draws what `inputs` choose at `wallNow` into `frame`; `now` is the
  // island's monotonic clock (the level's spring, the equaliser, the swap).
  void paint(QPainter& painter, const QRectF& frame, const Inputs& inputs, double now, const QDateTime& wallNow);
  // A swap or a level still moves: frames at display rate.
  bool isAnimating(double now) const;
  // The moment the view must be drawn again by itself (the equaliser's next
  // step, the countdown's next minute check), or none.
  std::optional<double> nextRedraw(double now, const QDateTime& wallNow) const;
  // The step of its own timeline the view shows at `now` (the equaliser's
  // 50 ms, the countdown's 15 s, counted from when the content came), or
  // none: a frame that finds another step than the last one must draw it.
  std::optional<double> stepAt(double now) const;
  Kind shown() const { return current_.kind; }
  // What the view's own next drawing changes inside `frame`: only the
  // equaliser's bars once nothing else moves, else the whole frame.
  QRectF redrawRect(const QRectF& frame, double now) const;

 private:
  struct Shown {
    Kind kind = Kind::none;
    Inputs inputs;
    QDateTime built;    // when it was chosen: the countdown counts from here,
    double builtAt = 0;  // on both clocks
  };
  // A text laid out once per change.
  struct Label {
    QString text;
    double points = 0;
    double maxWidth = -1;
    QStaticText layout;
    QSizeF size;
    void set(const QString& text, double points, double maxWidth);
  };

  static QRectF equalizerRect(const QRectF& frame);
  static double stepStart(const Shown& shown, double interval, double now);
  static std::optional<double> stepInterval(Kind kind);
  void follow(Kind kind, const Inputs& inputs, double now, const QDateTime& wallNow);
  void paintShown(QPainter& p, const QRectF& frame, const Shown& shown, double now, Label& label);
  void paintLevel(QPainter& p, const QRectF& frame, double now);
  void paintBanner(QPainter& p, const QRectF& frame, const NotchBanner& banner, Label& label);
  void paintCountdown(QPainter& p, const QRectF& frame, const Shown& shown, double now, Label& label);
  void paintShelf(QPainter& p, const QRectF& frame, int count, Label& label);
  void paintSymbolAndText(QPainter& p, const QRectF& frame, const QString& symbol, double symbolPoints,
                          double spacing, Label& label, const QColor& color, bool trailing);

  Shown current_;
  Shown previous_;
  AnimatedValue swap_{1};  // 0: the previous content, 1: the current one
  HUDLevel level_;
  bool levelShown_ = false;
  Label label_;
  Label previousLabel_;
};
