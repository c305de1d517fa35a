#pragma once
// Rules for a project's Codex hooks file, .codex/hooks.json: the command
// lines Tovik registers, reading and checking the file, taking Tovik's
// entries out again by their exact command line, adding Tovik's nine
// entries, and writing the document back. Functions on an in-memory
// document; reading and writing the file is CodexConnection's.
//
// The user's file is held in nlohmann::json rather than CodexJSON: its
// integers must come back exactly as they were, not as doubles.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "CodexConnectionFailure.h"
#include "CodexHookFields.h"

namespace CodexConnection {

using HooksJSON = nlohmann::json;

// The nine Codex events Tovik hooks, in the order their entries are added.
using CodexHookFields::events;

// The helper's path quoted for the POSIX shell, followed by " hook".
std::string hookCommand(std::string_view helper);
// The helper's path in a hook command; nothing when the command is not one.
std::optional<std::string> helperOf(std::string_view hookCommand);
// The hook command followed by " --manual-review" (PermissionRequest).
std::string manualReviewCommand(std::string_view helper);
// A command line an earlier probe of the integration left in some hooks
// files; install takes its entries out and never writes it.
extern const std::string probeHookCommand;

// The document of hooks.json: the file's bytes, or none when it does not
// exist (then an object with an empty `hooks`). Throws Failure for bytes
// that are not a JSON object, repeat a key, or hold a `hooks` that is not an
// object.
HooksJSON hooksDocument(const std::optional<std::string>& bytes);

// The `hooks` object without the entries whose command is one of
// `commands`; groups and events left empty go too.
HooksJSON cleanedHooks(const HooksJSON& hooks, const std::set<std::string>& commands);

// Appends Tovik's group for each of the nine events after the user's groups.
// Throws Failure when one of the events holds something other than an array
// of objects, which would have to be replaced.
void addTovikEntries(HooksJSON& hooks, std::string_view helper);

// Replaces the description an earlier probe left at the top of the document.
void replaceProbeDescription(HooksJSON& document);

// Pretty-printed JSON with the keys of every object in ascending order,
// ended by a line feed.
std::string serialisedHooks(const HooksJSON& document);

}  // namespace CodexConnection
