/*
 * Builds the JSON that opens a worker's thread and turn, and decides whether an approval request
 * can be shown to the user in full. approvalDescription picks the command or the file-change text
 * by method, and a file change is first passed through reviewableFileItem. Any malformed, unknown
 * or oversized part rejects the whole request instead of being left out of the text.
 * approvalResponse then words the user's choice for the same two methods. Nothing is stored, so
 * results depend only on the arguments.
 */
#include "CodexWorkerPolicy.h"

#include "BridgeText.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace CodexWorkerPolicy {
namespace {

// Closed lists: a change kind or protocol outside them makes the request unreviewable.
constexpr std::array<std::string_view, 3> changeKinds{"add", "delete", "update"};
constexpr std::array<std::string_view, 4> networkProtocols{"http", "https", "socks5Tcp", "socks5Udp"};
constexpr std::array<std::string_view, 2> ownServers{"tovik", "tovik_probe"};

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& list, const std::string& value) {
  for (auto entry : list)
    if (entry == value) return true;
  return false;
}

// Besides testing, this guards the callers' later dereferences of stringValue().
bool nonEmptyString(const CodexJSON& value) { return value.isString() && !value.stringValue()->empty(); }

std::string stringOr(const CodexJSON& value, const std::string& fallback) {
  return value.isString() ? *value.stringValue() : fallback;
}

// Compact JSON as the review shows it; nothing when it cannot be encoded.
std::optional<std::string> compactJSON(const CodexJSON& value) {
  try {
    std::string text = value.encode(CodexJSON::compact);
    // Encoding alone is not taken as proof of valid text, so the bytes are checked as well.
    if (!BridgeText::isValidUTF8(text)) return std::nullopt;
    return text;
  } catch (const CodexJSONError&) {
    return std::nullopt;
  }
}

// Accepts a change only if the review can show all of it, which is why a further key in "kind" is
// refused. {"type": "update", "move_path": "b.txt"} passes, while the same move_path with "add"
// does not.
bool reviewableChange(const CodexJSON& change) {
  if (!change.isObject() || !nonEmptyString(change["path"]) || !nonEmptyString(change["diff"])) return false;
  const CodexJSON& kind = change["kind"];
  const auto* members = kind.objectValue();
  if (!members) return false;
  for (const auto& [key, value] : *members)
    if (key != "type" && key != "move_path") return false;
  if (!kind["type"].isString() || !oneOf(changeKinds, *kind["type"].stringValue())) return false;
  const CodexJSON& move = kind["move_path"];
  if (!move.isNull()) {
    if (!nonEmptyString(move) || *kind["type"].stringValue() != "update") return false;
  }
  return true;
}

// Builds the review of a command. Missing or non-string "kind" and "cwd" fall back to "command"
// and the worker's directory, but a missing or empty command gives nothing.
std::optional<std::string> commandDescription(const CodexJSON& params, const std::string& directory,
                                              const std::string& reason) {
  if (!params.isObject() || !nonEmptyString(params["command"])) return std::nullopt;
  // Permissions are checked only for being null or an object, because their complete JSON is shown
  // below whatever they contain.
  const CodexJSON& permissions = params["additionalPermissions"];
  if (!permissions.isNull() && !permissions.isObject()) return std::nullopt;
  const CodexJSON& network = params["networkApprovalContext"];
  if (!network.isNull()) {
    // A network context that is present must name a host and a known protocol; an empty object is
    // refused rather than shown as if no access were asked for.
    if (!network.isObject() || network.objectValue()->empty() || !nonEmptyString(network["host"]) ||
        !network["protocol"].isString() || !oneOf(networkProtocols, *network["protocol"].stringValue()))
      return std::nullopt;
  }
  auto permissionsText = compactJSON(permissions);
  auto networkText = compactJSON(network);
  // The command is the model's choice: as a JSON string a line break in it
  // cannot pass for the lines that follow.
  std::optional<std::string> command;
  try {
    // A command of two lines, "ls" and "Reason: ok", stays on the single "Command:" line with its
    // break escaped.
    command = params["command"].encode({false, false, true});
  } catch (const CodexJSONError&) {
  }
  if (!permissionsText || !networkText || !command) return std::nullopt;
  return "Command: " + *command + "\nAction: " + stringOr(params["kind"], "command") +
         "\n\nWorking directory: " + stringOr(params["cwd"], directory) + "\nReason: " + reason +
         "\nAdditional permissions (complete JSON):\n" + *permissionsText +
         "\nNetwork approval context (complete JSON):\n" + *networkText;
}

// Builds the review of a file change. The request names the item by id, while the paths and diffs
// come from fileItem, so without that item there is nothing to show.
std::optional<std::string> fileChangeDescription(const CodexJSON& params, const std::string& directory,
                                                 const std::optional<CodexJSON>& fileItem,
                                                 const std::string& reason) {
  if (!fileItem || !params.isObject()) return std::nullopt;
  // Checking here again works for an item that was already reduced, because a reduced item meets
  // the same rules.
  auto item = reviewableFileItem(*fileItem);
  // Ids compare byte for byte: a review holds for exactly the item it shows.
  if (!item || !params["itemId"].isString() || *params["itemId"].stringValue() != stringOr((*item)["id"], ""))
    return std::nullopt;
  std::string text;
  // reviewableFileItem has vouched for the array and for each path, kind type and diff, so they
  // are dereferenced without tests.
  for (const CodexJSON& change : *(*item)["changes"].arrayValue()) {
    if (!text.empty()) text += "\n\n";
    text += "Path: " + *change["path"].stringValue() + "\nKind: " + *change["kind"]["type"].stringValue() +
            "\nMove destination: " + stringOr(change["kind"]["move_path"], "none") + "\nDiff:\n" +
            *change["diff"].stringValue();
  }
  return text + "\n\nItem: " + *params["itemId"].stringValue() + "\nWorking directory: " + directory +
         "\nRequested write root: " + stringOr(params["grantRoot"], "current sandbox only") +
         "\nReason: " + reason;
}

}  // namespace

CodexJSON threadParameters(const std::string& project, const std::string& model, bool readOnly,
                           const std::set<std::string>& configuredServers) {
  CodexJSON::Object config{{"features.multi_agent", false}};
  // Only servers found in the configuration are switched off, so no entry is made for an absent
  // one. With "tovik" and "other" configured, the single addition is "mcp_servers.tovik.enabled" =
  // false and "other" stays as it is.
  for (auto server : ownServers)
    if (configuredServers.count(std::string(server)))
      config["mcp_servers." + std::string(server) + ".enabled"] = false;
  return CodexJSON::Object{
      {"ephemeral", true},
      {"cwd", project},
      {"model", model},
      {"sandbox", readOnly ? "read-only" : "workspace-write"},
      {"approvalPolicy", "on-request"},
      {"approvalsReviewer", "user"},
      {"allowProviderModelFallback", false},
      {"config", std::move(config)},
      {"developerInstructions", developerInstructions},
  };
}

// Parent and root get the same turn id, which places the worker directly below the turn that asked
// for it.
CodexJSON turnParameters(const std::string& thread, const std::string& turn, const std::string& assignment) {
  return CodexJSON::Object{
      {"threadId", thread},
      {"parentTurnId", turn},
      {"rootTurnId", turn},
      {"input", CodexJSON::Array{CodexJSON::Object{{"type", "text"}, {"text", assignment}}}},
  };
}

// Checks everything first and then copies only the path, kind and diff of each change, so other
// members never reach the review. One bad change rejects the item, as do an empty list, more than
// 256 changes or an id over 128 bytes.
std::optional<CodexJSON> reviewableFileItem(const CodexJSON& item) {
  if (!item.isObject() || stringOr(item["type"], "") != "fileChange" || !nonEmptyString(item["id"]) ||
      item["id"].stringValue()->size() > itemIdLimitBytes || stringOr(item["status"], "") != "inProgress")
    return std::nullopt;
  const auto* changes = item["changes"].arrayValue();
  if (!changes || changes->empty() || changes->size() > maxChangesPerItem) return std::nullopt;
  for (const CodexJSON& change : *changes)
    if (!reviewableChange(change)) return std::nullopt;
  std::optional<CodexJSON> result(CodexJSON::Object{
      {"type", "fileChange"}, {"id", item["id"]}, {"status", "inProgress"}, {"changes", CodexJSON::Array{}}});
  // This refers into result, so result must not be replaced or moved while the changes are added.
  CodexJSON::Array& reduced = *(*result->objectValue())["changes"].arrayValue();
  reduced.reserve(changes->size());
  for (const CodexJSON& change : *changes) {
    CodexJSON::Object entry;
    entry.emplace("path", change["path"]);
    entry.emplace("kind", change["kind"]);
    entry.emplace("diff", change["diff"]);
    reduced.emplace_back(std::move(entry));
  }
  auto text = compactJSON(*result);
  // Measures the reduced item's JSON. approvalDescription measures again, since its text adds
  // labels, the directory and the reason.
  if (!text || text->size() > reviewLimitBytes) return std::nullopt;
  return result;
}

// An unknown method leaves text unset and so gives nothing. The limit counts bytes, not
// characters: 12,000 pass and 12,001 do not.
std::optional<std::string> approvalDescription(const std::string& method, const CodexJSON& params,
                                               const std::string& directory,
                                               const std::optional<CodexJSON>& fileItem) {
  const std::string reason = stringOr(params["reason"], "No reason provided");
  std::optional<std::string> text;
  if (method == commandApprovalMethod) text = commandDescription(params, directory, reason);
  else if (method == fileChangeApprovalMethod) text = fileChangeDescription(params, directory, fileItem, reason);
  // Never shortened: a review the user cannot see whole is no review.
  if (!text || text->size() > reviewLimitBytes || !BridgeText::isValidUTF8(*text)) return std::nullopt;
  return text;
}

std::optional<CodexJSON> approvalResponse(const std::string& method, bool allow) {
  // A method that has no review gets no answer here either, not even a decline.
  if (method != commandApprovalMethod && method != fileChangeApprovalMethod) return std::nullopt;
  return CodexJSON::Object{{"decision", allow ? "accept" : "decline"}};
}

}  // namespace CodexWorkerPolicy
