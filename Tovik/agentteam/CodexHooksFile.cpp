/*
 * Reads a project's hooks document strictly, edits it in memory and prints it again, so that
 * nothing the user wrote is silently lost. hooksDocument parses and checks the bytes; cleanedHooks
 * then drops entries by exact command line, addTovikEntries appends fresh ones, and
 * serialisedHooks makes the text. Clean before adding, because adding does not look for entries
 * that are already there. hookCommand and helperOf are inverses, so the helper's path can be read
 * back from a command line. Content that cannot be kept as it stands ends in a FileMistake.
 */
#include "CodexHooksFile.h"

#include <algorithm>
#include <vector>

#include "StrictJSON.h"

namespace CodexConnection {

namespace {

// Deeper documents are refused, so that writing one back cannot exhaust
// the stack.
constexpr int kMaxDepth = 512;

const char* const kInvalidExisting = "does not list its hooks as Codex expects them";

// "line 2, column 1" for the byte the reader stopped at (counted from 1).
std::string placeOf(const std::string& bytes, size_t byte) {
  const size_t end = std::min(byte > 0 ? byte - 1 : 0, bytes.size());
  const size_t lineStart = end == 0 ? 0 : bytes.rfind('\n', end - 1);
  const size_t line = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(end), '\n'));
  // Without an earlier newline the column is counted from the start of the text; otherwise the
  // newline itself stands at column 0.
  const size_t column = lineStart == std::string::npos || end == 0 ? end + 1 : end - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// An empty array passes, so an event or group without entries counts as well formed.
bool isArrayOfObjects(const HooksJSON& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value)
    if (!element.is_object()) return false;
  return true;
}

// Parses the user's file, refusing what cannot be written back without
// losing something: a key given twice keeps only one of its values.
HooksJSON parseStrictly(const std::string& bytes) {
  // One set for each open object: the same key may appear in different objects, but not twice in
  // one.
  std::vector<std::set<std::string>> keys;  // of the open objects, innermost last
  int depth = 0;
  auto check = [&](int, HooksJSON::parse_event_t event, HooksJSON& parsed) -> bool {
    using Event = HooksJSON::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        // Arrays and objects share the count: level 512 is accepted and level 513 refused. The
        // FileMistake passes the catch below, which takes only parse errors.
        if (++depth > kMaxDepth) throw FileMistake("is nested too deeply");
        if (event == Event::object_start) keys.emplace_back();
        break;
      case Event::object_end:
        keys.pop_back();
        --depth;
        break;
      case Event::array_end:
        --depth;
        break;
      case Event::key:
        if (!keys.back().insert(parsed.get<std::string>()).second)
          throw FileMistake("gives the key " + parsed.dump() + " more than once");
        break;
      case Event::value:
        break;
    }
    return true;
  };
  try {
    return StrictJSON::parse<HooksJSON>(bytes, check);
  } catch (const HooksJSON::parse_error& e) {
    // Only the place is told: the reader's own words name its internals.
    throw FileMistake("is not valid JSON at " + placeOf(bytes, e.byte));
  }
}

// The permission entry differs from the others in three values: it runs the --manual-review
// command, has timeout 310 instead of 1, and shows its own status message.
HooksJSON tovikEntry(std::string_view event, std::string_view helper) {
  const bool permission = event == "PermissionRequest";
  HooksJSON entry = HooksJSON::object();
  entry["type"] = "command";
  entry["command"] = permission ? manualReviewCommand(helper) : hookCommand(helper);
  entry["timeout"] = permission ? 310 : 1;
  entry["statusMessage"] = permission ? "Review in Tovik" : "Tovik agent coordinator";
  // Only these events can add context; Codex warns on every run about a
  // limit set on any other.
  if (event == "SessionStart" || event == "UserPromptSubmit" || event == "SubagentStart")
    entry["additionalContextLimit"] = 800;
  return entry;
}

}  // namespace

const std::string probeHookCommand =
    "/usr/bin/python3 \"$(git rev-parse --show-toplevel)/Integrations/Codex/hook_probe.py\" --project "
    "\"$(git rev-parse --show-toplevel)\" --state-directory \"/tmp/tovik-codex-probe-$(id -u)\"";

// Inside single quotes the shell takes every character literally except the quote, so each quote
// closes the string, adds an escaped one and reopens it: /a'b becomes '/a'\''b' hook.
std::string hookCommand(std::string_view helper) {
  std::string command = "'";
  for (char c : helper) {
    if (c == '\'') command += "'\\''";
    else command.push_back(c);
  }
  command += "' hook";
  return command;
}

// Undoes hookCommand. A manual-review command gives nothing, because it does not end in the
// suffix.
std::optional<std::string> helperOf(std::string_view command) {
  constexpr std::string_view suffix = "' hook";
  // The opening quote and the suffix may not share a character: "' hook" alone passes both text
  // checks, but its 6 characters are fewer than 7, and the length below would wrap around.
  if (!command.starts_with('\'') || !command.ends_with(suffix) || command.size() < 1 + suffix.size())
    return std::nullopt;
  std::string_view quoted = command.substr(1, command.size() - 1 - suffix.size());
  std::string helper;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\'') {
      helper.push_back(quoted[i]);
      continue;
    }
    // A quote inside the path is accepted only as the four-character escape; the loop's own step
    // skips the fourth.
    if (quoted.substr(i, 4) != "'\\''") return std::nullopt;
    helper.push_back('\'');
    i += 3;
  }
  // Quoting the result again must give the same command, which keeps the two functions exact
  // inverses.
  if (hookCommand(helper) != command) return std::nullopt;
  return helper;
}

std::string manualReviewCommand(std::string_view helper) { return hookCommand(helper) + " --manual-review"; }

// A document without a `hooks` key is returned as it is, so callers cannot count on finding the
// key.
HooksJSON hooksDocument(const std::optional<std::string>& bytes) {
  if (!bytes) return HooksJSON{{"hooks", HooksJSON::object()}};
  HooksJSON document = parseStrictly(*bytes);
  if (!document.is_object() && !document.is_array())
    throw FileMistake("does not hold a JSON object");
  if (document.is_array()) throw FileMistake(kInvalidExisting);
  if (const auto hooks = document.find("hooks"); hooks != document.end() && !hooks->is_object())
    throw FileMistake(kInvalidExisting);
  return document;
}

// Anything of an unexpected shape is copied through unchanged. With T to remove, the groups [A, T]
// and [T] become the single group [A]; an event holding only [T] disappears.
HooksJSON cleanedHooks(const HooksJSON& hooks, const std::set<std::string>& commands) {
  HooksJSON out = HooksJSON::object();
  for (const auto& [event, groups] : hooks.items()) {
    if (!isArrayOfObjects(groups)) {
      out[event] = groups;
      continue;
    }
    HooksJSON keptGroups = HooksJSON::array();
    for (const auto& group : groups) {
      const auto entries = group.find("hooks");
      if (entries == group.end() || !isArrayOfObjects(*entries)) {
        keptGroups.push_back(group);
        continue;
      }
      HooksJSON keptEntries = HooksJSON::array();
      for (const auto& entry : *entries) {
        const auto command = entry.find("command");
        const std::string line = command != entry.end() && command->is_string() ? command->get<std::string>() : "";
        if (!commands.count(line)) keptEntries.push_back(entry);
      }
      // This also drops a group whose entry list was empty from the start.
      if (keptEntries.empty()) continue;
      // Copying the whole group keeps its other keys; only the entry list is replaced.
      HooksJSON kept = group;
      kept["hooks"] = std::move(keptEntries);
      keptGroups.push_back(std::move(kept));
    }
    if (!keptGroups.empty()) out[event] = std::move(keptGroups);
  }
  return out;
}

// A throw can come after earlier events were already extended, so `hooks` must be discarded then
// and not written.
void addTovikEntries(HooksJSON& hooks, std::string_view helper) {
  for (std::string_view name : events) {
    const std::string event(name);
    HooksJSON groups = HooksJSON::array();
    if (const auto existing = hooks.find(event); existing != hooks.end()) {
      // Tovik's group cannot be added to it without replacing the user's value.
      if (!isArrayOfObjects(*existing)) throw FileMistake(kInvalidExisting);
      groups = *existing;
    }
    HooksJSON group = HooksJSON::object();
    group["hooks"] = HooksJSON::array({tovikEntry(name, helper)});
    groups.push_back(std::move(group));
    hooks[event] = std::move(groups);
  }
}

void replaceProbeDescription(HooksJSON& document) {
  const auto description = document.find("description");
  if (description == document.end() || !description->is_string()) return;
  // Only a description that begins with this prefix is replaced; one the user wrote stays.
  if (description->get_ref<const std::string&>().rfind("Tovik Codex capability probe:", 0) != 0) return;
  *description =
      "Tovik Codex coordinator. Optional manual permission review sends complete action details to the private "
      "local notch UI in memory only. Enable per chat while using Ask for approval; no automatic permission grants.";
}

std::string serialisedHooks(const HooksJSON& document) {
  return document.dump(2, ' ', /*ensure_ascii=*/false, HooksJSON::error_handler_t::strict) + "\n";
}

}  // namespace CodexConnection
