/*
 * Checks one hook event field by field and builds a new, smaller object from what passes, instead
 * of forwarding the event itself. metadata() builds the normal payload; for permission and
 * tool-use events it also derives hashed keys from the invocation id or the canonical tool input.
 * attentionDiagnostic() is the fallback for those two event kinds and repeats the checks to name
 * the first one that failed. manualRequest() starts from the metadata() payload and adds the text
 * from reviewText(). The two output functions build the objects printed back to Codex.
 */
#include "CodexHook.h"

#include "CodexDigest.h"
#include "CodexHookFields.h"
#include "BridgeText.h"

namespace CodexHook {

namespace {

using CodexHookFields::validID;

bool isToolEvent(std::string_view name) { return name == "PermissionRequest" || name == "PostToolUse"; }

bool validDirectory(const CodexJSON& value) {
  const std::string* text = value.stringValue();
  return text && CodexHookFields::validDirectory(*text);
}

bool validIDValue(const CodexJSON& value) {
  const std::string* text = value.stringValue();
  return text && validID(*text);
}

// The event must already be known to be an object, because the pointer is used unchecked; the
// callers test that first. A null value counts as absent.
bool isPresent(const CodexJSON& event, std::string_view key) {
  const CodexJSON::Object* object = event.objectValue();
  auto it = object->find(key);
  return it != object->end() && !it->second.isNull();
}

// The tool input in the canonical form both a permission request and its
// tool use produce: sorted keys, compact, a Bash description left out, since
// Codex may word it differently for the same command.
std::optional<std::string> inputFingerprint(const CodexJSON& event, const std::string& toolName) {
  if (!isPresent(event, "tool_input")) return std::nullopt;
  CodexJSON input = event["tool_input"];
  if (toolName == "Bash") {
    // Only the fingerprint loses the description; reviewText() encodes the tool_input of the event
    // itself and still shows it.
    if (CodexJSON::Object* object = input.objectValue()) object->erase("description");
  }
  try {
    std::string text = input.encode(CodexJSON::sorted);
    // 60,000 bytes still pass, 60,001 do not. Without a fingerprint, only a valid tool_use_id can
    // supply the review key.
    if (text.size() > maxFingerprintBytes) return std::nullopt;
    return text;
  } catch (const CodexJSONError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<CodexJSON> metadata(const CodexJSON& event, bool managedWorker) {
  if (managedWorker || !event.isObject()) return std::nullopt;
  const std::string* name = event["hook_event_name"].stringValue();
  if (!name || !CodexHookFields::isEvent(*name)) return std::nullopt;
  if (!validIDValue(event["session_id"])) return std::nullopt;
  if (!validDirectory(event["cwd"])) return std::nullopt;

  CodexJSON::Object payload{
      {"hook_event_name", *name}, {"session_id", event["session_id"]}, {"cwd", event["cwd"]}};
  // These fields are optional, but a value that is present and invalid refuses the whole event
  // rather than being dropped, so the app never gets a payload that silently lacks it.
  for (const char* key : {"turn_id", "model", "agent_id", "agent_type"}) {
    const CodexJSON& value = event[key];
    if (value.isNull()) continue;
    if (!validIDValue(value)) return std::nullopt;
    payload[key] = value;
  }
  if (name->starts_with("Subagent") && !payload.contains("agent_id")) return std::nullopt;
  if (!isToolEvent(*name)) return CodexJSON(std::move(payload));

  // Permission and tool-use events count only for the lead session in a turn.
  if (!payload.contains("turn_id") || payload.contains("agent_id")) return std::nullopt;
  if (!validIDValue(event["tool_name"])) return std::nullopt;
  // The pointer can be used unchecked because the line above has just proved that tool_name is a
  // string.
  const std::string& toolName = *event["tool_name"].stringValue();

  std::optional<std::string> fingerprint = inputFingerprint(event, toolName);
  // A tool_use_id "call7" hashes "invocation:call7" and is exact. Without a valid id, the
  // canonical input is hashed, so two calls with equal input share a key, which review_exact false
  // tells the app. The prefix keeps the two kinds apart, as no JSON text starts with
  // "invocation:".
  std::string keySource;
  bool exact;
  if (const CodexJSON& useID = event["tool_use_id"]; validIDValue(useID)) {
    keySource = "invocation:" + *useID.stringValue();
    exact = true;
  } else if (fingerprint) {
    keySource = *fingerprint;
    exact = false;
  } else {
    return std::nullopt;
  }
  payload["tool_name"] = toolName;
  payload["review_exact"] = exact;
  payload["review_key"] = CodexDigest::sha256Hex(keySource);
  // Sent beside an exact key too, so that events can also be matched by input. When the key is not
  // exact, both hashes are the same.
  if (fingerprint) payload["review_input_key"] = CodexDigest::sha256Hex(*fingerprint);
  payload["_trace_usable"] = true;
  return CodexJSON(std::move(payload));
}

std::optional<CodexJSON> attentionDiagnostic(const CodexJSON& event, bool managedWorker) {
  if (managedWorker || !event.isObject()) return std::nullopt;
  const std::string* name = event["hook_event_name"].stringValue();
  if (!name || !isToolEvent(*name)) return std::nullopt;
  // Without a valid session and directory there is nothing to attach a diagnostic to, so not even
  // a reason is sent.
  if (!validIDValue(event["session_id"]) || !validDirectory(event["cwd"])) return std::nullopt;

  CodexJSON::Object payload{{"hook_event_name", *name},
                            {"session_id", event["session_id"]},
                            {"cwd", event["cwd"]},
                            {"_trace_usable", false}};
  // The first failing check decides: an event with a bad turn_id and an agent_id reports "turn".
  // "metadata" means that input or an invocation id was there but the event was still refused, for
  // example a 70,000-byte input without an id; "input" means that neither was there.
  const char* reason;
  if (!validIDValue(event["turn_id"])) {
    reason = "turn";
  } else {
    payload["turn_id"] = event["turn_id"];
    if (isPresent(event, "agent_id")) reason = "agent";
    else if (!validIDValue(event["tool_name"])) reason = "tool";
    else if (isPresent(event, "tool_input") || isPresent(event, "tool_use_id")) reason = "metadata";
    else reason = "input";
  }
  payload["_trace_reason"] = reason;
  return CodexJSON(std::move(payload));
}

std::optional<std::string> reviewText(const CodexJSON& event) {
  std::string input;
  try {
    input = event["tool_input"].encode(CodexJSON::prettySorted);
  } catch (const CodexJSONError&) {
    return std::nullopt;
  }
  // The input becomes part of the text, so one over the limit can never fit and is refused before
  // the rest is built.
  if (input.size() > maxReviewBytes || !BridgeText::isValidUTF8(input)) return std::nullopt;

  std::string text;
  const CodexJSON& command = event["tool_input"]["command"];
  if (command.isString()) {
    // Quoted and escaped, so that line breaks and quotes in the command show.
    text = "Command: " + command.encode(CodexJSON::EncodeOptions{false, false, true});
  } else {
    const std::string* tool = event["tool_name"].stringValue();
    text = "Tool: " + (tool ? *tool : std::string());
  }
  const std::string* cwd = event["cwd"].stringValue();
  // For the command ls in /w the text starts with Command: "ls", then shows the whole input and
  // ends with Directory: /w.
  text += "\n\n" + input + "\n\nDirectory: " + (cwd ? *cwd : std::string());
  // The command appears twice, in the heading and in the input, so the first limit is not enough:
  // a 7,000-byte command passes it but gives over 14,000 bytes here. Nothing is cut, so the user
  // never decides on a partial text.
  if (text.size() > maxReviewBytes) return std::nullopt;
  return text;
}

std::optional<CodexJSON> manualRequest(const CodexJSON& event, bool managedWorker) {
  // PostToolUse would pass metadata() as well, so the event name has to be tested separately.
  if (!event.isObject() || event["hook_event_name"].stringValue() == nullptr ||
      *event["hook_event_name"].stringValue() != "PermissionRequest") {
    return std::nullopt;
  }
  std::optional<CodexJSON> payload = metadata(event, managedWorker);
  if (!payload || isPresent(event, "agent_id") || !isPresent(event, "tool_input")) return std::nullopt;
  const std::string* mode = event["permission_mode"].stringValue();
  // In every other mode, or with none given, no review is offered.
  if (!mode || (*mode != "default" && *mode != "acceptEdits")) return std::nullopt;
  std::optional<std::string> details = reviewText(event);
  if (!details) return std::nullopt;
  CodexJSON::Object& object = *payload->objectValue();
  object["permission_mode"] = *mode;
  object["review_details"] = std::move(*details);
  return payload;
}

CodexJSON manualOutput(const std::optional<std::string>& decision) {
  CodexJSON verdict;
  // An empty optional equals neither string, so a missing decision also ends in the empty object.
  if (decision == "allow") {
    verdict = CodexJSON{{"behavior", "allow"}};
  } else if (decision == "deny") {
    verdict = CodexJSON{{"behavior", "deny"}, {"message", declinedMessage}};
  } else {
    return CodexJSON::object();
  }
  return CodexJSON{
      {"hookSpecificOutput", CodexJSON{{"hookEventName", "PermissionRequest"}, {"decision", verdict}}}};
}

CodexJSON contextOutput(const std::string& eventName, const std::string& context) {
  return CodexJSON{
      {"hookSpecificOutput", CodexJSON{{"hookEventName", eventName}, {"additionalContext", context}}}};
}

}  // namespace CodexHook
