/*
 * Converts between a JSON value and a bridge request. Decoding checks only the shape; whether the
 * token is the right one is for the server to decide afterwards.
 */
#include "CodexBridgeRequest.h"

std::optional<CodexBridgeRequest> CodexBridgeRequest::decode(const CodexJSON& value) {
  const CodexJSON::Object* object = value.objectValue();
  if (!object) return std::nullopt;
  auto operation = object->find("operation");
  auto token = object->find("token");
  auto payload = object->find("payload");
  if (operation == object->end() || token == object->end() || payload == object->end()) return std::nullopt;
  // Must precede the return below, which dereferences stringValue without testing it.
  if (!operation->second.isString() || !token->second.isString()) return std::nullopt;
  return CodexBridgeRequest{*operation->second.stringValue(), *token->second.stringValue(), payload->second};
}

CodexJSON CodexBridgeRequest::json() const {
  return CodexJSON{{"operation", operation}, {"token", token}, {"payload", payload}};
}
