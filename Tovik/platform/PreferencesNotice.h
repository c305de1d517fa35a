#pragma once
// What the person is told when the preferences file could not be read in
// full, or held values Tovik cannot use: on standard error with the keys as
// stored, in the settings window with the names the window gives them. Every sentence ends with the file's path,
// so that a window can set the path on a line of its own.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PreferencesNotice {
  enum class Kind {
    refused,       // not a regular file, or unreadable: left alone
    notKeptAside,  // could not be copied aside: left alone
    salvaged,      // read in part and rewritten; the file as it was is kept aside
  };
  Kind kind = Kind::salvaged;
  // The preferences file (refused, notKeptAside) or the kept copy (salvaged).
  std::string path;
  // Why the file was refused, could not be kept aside, or could not be read at all.
  std::string reason;
  // What a salvage kept and lost.
  bool keptAny = false;
  std::optional<int> mistakeLine;       // where the file first stopped being valid JSON
  std::vector<std::string> unreadable;  // keys that take their defaults, in file order
  std::vector<std::string> repeated;    // keys given more than once, in file order
  std::vector<int> unreadLines;         // lines passed over that may hold more preferences

  // Turns keys into the names to show, in the order to show them.
  using Names = std::function<std::vector<std::string>(const std::vector<std::string>& keys)>;
  static std::vector<std::string> storedNames(const std::vector<std::string>& keys) { return keys; }

  // The words before the path.
  std::string words(const Names& names = storedNames) const;
  // One line: the words, the path and a full stop.
  std::string sentence(const Names& names = storedNames) const { return words(names) + " " + path + "."; }
};
