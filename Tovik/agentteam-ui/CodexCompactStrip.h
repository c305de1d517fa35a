#pragma once
// What the resting island's right wing shows of the team: which workers get
// a robot (with "+N" for the rest), the words a screen reader hears, and
// the amber badge of waiting decisions with what a tap on it opens. Pure
// functions; the wing draws them.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "CodexAttentionNotice.h"
#include "CodexWorker.h"

namespace CodexCompactStrip {

struct Workers {
  std::vector<CodexWorker> shown;  // one or two robots
  int more = 0;                    // the "+N" after a single robot; 0 for none
  double spacing = 0;              // between two robots: they overlap
  double robotWidth = 0;           // each robot's frame, 32 points high
  QString spokenLabel;             // every worker, not only the shown ones
};

// Nothing for no workers.
std::optional<Workers> workers(const std::vector<CodexWorker>& workers);

// A phase as the strip says it ("Needs approval", "Ready for review", ...).
QString spokenPhase(CodexWorkerPhase phase);

struct Badge {
  int count = 0;
  bool confirmed = false;  // some notice can be answered in the island
  double diameter = 0;
  QString symbol;          // "exclamationmark" or "questionmark" below 2
  QString text;            // the count, or "9+"; empty when a symbol shows
  QString accessibleName;
};

// Nothing without pending notices; smaller beside worker robots.
std::optional<Badge> badge(const std::vector<CodexAttentionNotice>& pending, bool besideWorkers);

// What a tap on the badge opens.
struct Tap {
  enum class Kind { reviewMain, reviewWorker, openCodex, openTeam } kind;
  QString id;  // the approval, worker or root; empty for the team page
};
std::optional<Tap> tap(const std::vector<CodexAttentionNotice>& pending);

}  // namespace CodexCompactStrip
