#include "BreakReminder.h"

#include <QUuid>
#include <algorithm>

void BreakReminder::start() {
  if (isStarted()) return;
  ticker_ = services_.scheduler->every(checkInterval, [this] { check(); });
  check();
}

double BreakReminder::sessionSeconds() const {
  if (!logic.sessionStart) return 0;
  return std::max(services_.scheduler->now() - *logic.sessionStart, 0.0);
}

void BreakReminder::check() {
  services_.readIdleSeconds([this](std::optional<double> idle) { checked(idle); });
}

void BreakReminder::checked(std::optional<double> idle) {
  const double now = services_.scheduler->now();
  if (!logic.sessionStart || idle.value_or(0) >= awayFrom) {
    // While the user stays away every check moves the start, so the session
    // after the return counts from the last check of the absence.
    logic.sessionStart = now;
    return;
  }
  // Switched off, the session still runs for the mood.
  if (!services_.enabled()) return;
  if (now - *logic.sessionStart < services_.interval()) return;
  logic.sessionStart = now;
  services_.show({QUuid::createUuid(), QString::fromLatin1(icon), QString::fromLatin1(text), QString::fromLatin1(tint)},
                 BotEmote::yawn, noticeSeconds);
  services_.play(QString::fromLatin1(sound));
}
