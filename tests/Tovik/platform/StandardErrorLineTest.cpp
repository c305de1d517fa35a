// Which repeats of a problem reach the terminal: an immediate repeat stays
// quiet; the same problem is said again once it was over, or after a while.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandardErrorLine.h"

namespace {

struct Step {
  const char* what;  // a sentence to say, or "over: " and one declared over
  double at;
  bool said;
};

TEST(StandardErrorLine, RepeatsStayQuietOnlyWhileTheProblemLastsAndForAWhile) {
  const double later = StandardErrorLine::quietSeconds;
  const std::vector<Step> steps = {
      {"The disk is full.", 0, true},
      {"The disk is full.", 1, false},          // the same write failing again
      {"The disk is full.", later - 1, false},  // still within the quiet time
      {"The disk is full.", later + 1, true},   // a day later: said again
      {"The disk is full.", later + 2, false},
      {"over: The disk is full.", later + 3, false},
      {"The disk is full.", later + 4, true},  // it came back
      {"Another problem.", later + 5, true},
      {"The disk is full.", later + 6, true},  // after another sentence
      {"over: Another problem.", later + 7, false},  // not the last one: changes nothing
      {"The disk is full.", later + 8, false},
  };
  StandardErrorLine::Repeats repeats;
  for (const Step& step : steps) {
    const std::string what = step.what;
    if (what.starts_with("over: ")) {
      repeats.over(what.substr(6));
      continue;
    }
    EXPECT_EQ(repeats.shouldSay(what, step.at), step.said) << what << " at " << step.at;
  }
}

}  // namespace
