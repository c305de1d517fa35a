/*
 * Builds the sentences that tell a person what became of the preferences file. A file left alone
 * gets one fixed text with the reason. For a salvaged file the text grows in steps: unreadable
 * keys, lines passed over, a general sentence if neither applied, then repeated keys. Each step
 * looks at whether earlier ones wrote anything to choose its opening, so their order matters. All
 * results stop just before the path, which the caller adds.
 */
#include "PreferencesNotice.h"

namespace {

// “A”, “B” and “C”
std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Two names are joined by "and" alone; from three on, commas come before it.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += "“" + names[i] + "”";
  }
  return out;
}

// line 3; lines 3 and 7; lines 3, 5 and 7; lines 3, 5, 7, 8, 9 and 12 more
std::string lineList(const std::vector<int>& lines) {
  constexpr size_t named = 5;  // a file of garbage is not listed line by line
  // Six lines are still listed in full, since "and 1 more" would save nothing; seven become five
  // "and 2 more".
  const size_t shown = lines.size() > named + 1 ? named : lines.size();
  std::string out = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < shown; ++i) {
    // In a shortened list the last line is not reached here, so the only "and" is the one before
    // the count.
    if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
    out += std::to_string(lines[i]);
  }
  if (shown < lines.size()) out += " and " + std::to_string(lines.size() - shown) + " more";
  return out;
}

}  // namespace

std::string PreferencesNotice::words(const Names& names) const {
  if (kind == Kind::refused)
    return "Your preferences could not be read: " + reason +
           ". Changes are kept until Tovik quits but not saved. The preferences file is";
  if (kind == Kind::notKeptAside)
    return "Your preferences file holds something Tovik cannot read or use, and it could not be kept aside: " + reason +
           ". Changes are kept until Tovik quits but not saved. The preferences file is";

  // With lines passed over, other preferences may be lost too, so the text must not promise that
  // every other one is kept.
  const bool partial = !unreadLines.empty();
  std::string out;
  if (!unreadable.empty()) {
    // The caller's function may return fewer names than keys, so singular or plural follows the
    // names shown.
    const std::vector<std::string> shown = names(unreadable);
    out = "In your preferences file, " + quotedList(shown) + " could not be read or used, so " +
          (shown.size() == 1 ? "its default takes its place" : "their defaults take their place") +
          (partial ? "." : "; every other preference is kept.");
    if (mistakeLine && !partial)
      out += " Line " + std::to_string(*mistakeLine) + " also has a mistake, which Tovik read past.";
  }
  if (partial)
    out += (out.empty() ? "Only part of your preferences file could be read: " : " Only part of the file could be read: ") +
           lineList(unreadLines) + " could not be made out and may hold more preferences.";
  // Valid JSON whose only slip is a key given twice has no mistake to name.
  const bool onlyRepeated = keptAny && !mistakeLine && !repeated.empty();
  if (out.empty() && !onlyRepeated) {
    const std::string where = mistakeLine ? " near line " + std::to_string(*mistakeLine) : std::string();
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    out = keptAny ? "Your preferences file has a mistake" + where + ", but every preference in it could be read and is kept."
                  : "Your preferences file could not be read" + why + ", so every preference takes its default.";
  }
  if (!repeated.empty()) {
    const std::vector<std::string> shown = names(repeated);
    const std::string given = quotedList(shown) + (shown.size() == 1 ? " is" : " are") +
                              " given more than once; Tovik uses the last value it could read.";
    // Names the file only when this is the first sentence.
    out += out.empty() ? "In your preferences file, " + given : " " + given;
  }
  // The closing words lead into the path of the kept copy, so nothing may be added after them.
  if (!partial) return out + " The file as it was is kept as";
  return out + (keptAny ? " Every preference that was read is kept; the rest is in the file as it was, kept as"
                        : " No preference could be read; all of it is in the file as it was, kept as");
}
