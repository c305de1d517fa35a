#pragma once
// The one way Tovik tells the person at the terminal about a problem: one
// line on standard error, "Tovik: " and the sentence. A sentence just said
// is not said again, so a failure that several parts report (a preferences
// write that fails on every change, then the command that needed it) reaches
// the terminal once. Any thread.

#include <string_view>

namespace StandardErrorLine {

// Writes the line unless `sentence` is the last one written here; true
// when it was written.
bool say(std::string_view sentence);

}  // namespace StandardErrorLine
