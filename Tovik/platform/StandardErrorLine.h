#pragma once
// The one way Tovik tells the person at the terminal about a problem: one
// line on standard error, "Tovik: " and the sentence. A sentence just said
// is not said again at once, so a failure that several parts report (a
// preferences write that fails on every change, then the command that
// needed it) reaches the terminal once; the same problem is said again once
// it was over and came back, or after a while. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace StandardErrorLine {

// How long a repeat of the last sentence stays quiet.
inline constexpr double quietSeconds = 600;

// Writes the line unless `sentence` is the last one written here, within
// quietSeconds and not since declared over; true when it was written.
bool say(std::string_view sentence);
// The problem `sentence` told of is over: when it comes back it is said.
void over(std::string_view sentence);

// Which repeats stay quiet, on a clock given in seconds.
class Repeats {
 public:
  bool shouldSay(std::string_view sentence, double now);
  void over(std::string_view sentence);

 private:
  std::optional<std::string> last_;
  double saidAt_ = 0;
};

}  // namespace StandardErrorLine
