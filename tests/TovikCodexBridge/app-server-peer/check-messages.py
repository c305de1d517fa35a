#!/usr/bin/env python3
"""Checks logged app-server messages against the schema that the real Codex
prints (`codex app-server generate-json-schema --experimental --out DIR`).

Usage: check-messages.py SCHEMA_DIR LOG
LOG holds one JSON object per line: {"from": "client" | "server", "message": {...}}.
"client" is the worker, "server" is Codex. Exit status 0 when every message
fits, 1 when one does not, 77 when the jsonschema module is missing.
"""
import json
import os
import sys

try:
    import jsonschema
except ImportError:
    print("the Python module jsonschema is not installed", file=sys.stderr)
    sys.exit(77)

schema_dir, log_path = sys.argv[1], sys.argv[2]


def load(name):
    with open(os.path.join(schema_dir, name)) as f:
        return json.load(f)


# Responses by the method of the request they answer.
RESPONSES = {
    "initialize": "v1/InitializeResponse.json",
    "config/read": "v2/ConfigReadResponse.json",
    "thread/start": "v2/ThreadStartResponse.json",
    "turn/start": "v2/TurnStartResponse.json",
    "turn/steer": "v2/TurnSteerResponse.json",
    "turn/interrupt": "v2/TurnInterruptResponse.json",
    "item/commandExecution/requestApproval": "CommandExecutionRequestApprovalResponse.json",
    "item/fileChange/requestApproval": "FileChangeRequestApprovalResponse.json",
}

unions = {name: load(name) for name in
          ("ClientRequest.json", "ClientNotification.json", "ServerRequest.json", "ServerNotification.json")}
error_schema = load("JSONRPCError.json")


def branch(union_name, method):
    """The member of a oneOf union that carries `method`, with the union's definitions."""
    union = unions[union_name]
    for member in union["oneOf"]:
        if method in member.get("properties", {}).get("method", {}).get("enum", []):
            return dict(member, definitions=union.get("definitions", {}))
    return None


def check(schema, value):
    validator = jsonschema.Draft7Validator(schema)
    return [f"{'/'.join(map(str, e.absolute_path)) or '(top)'}: {e.message[:300]}"
            for e in validator.iter_errors(value)]


with open(log_path) as log:
    entries = [json.loads(line) for line in log if line.strip()]

# Request ids by sender, to their methods; gathered first, because the two
# directions may have been logged apart.
asked = {"client": {}, "server": {}}
for entry in entries:
    message = entry["message"]
    if message.get("method") is not None and message.get("id") is not None:
        asked[entry["from"]][json.dumps(message["id"])] = message["method"]

failures = []
count = len(entries)
for number, entry in enumerate(entries, 1):
    sender, message = entry["from"], entry["message"]
    other = "server" if sender == "client" else "client"
    method = message.get("method")
    if method is not None:
        has_id = message.get("id") is not None
        kind = ("Request" if has_id else "Notification")
        union = ("Client" if sender == "client" else "Server") + kind + ".json"
        schema = branch(union, method)
        problems = ["no such method in " + union] if schema is None else check(schema, message)
    else:
        key = json.dumps(message.get("id"))
        request = asked[other].get(key)
        if "error" in message:
            problems = check(error_schema, message)
        elif request is None:
            problems = ["a response to no known request"]
        elif request not in RESPONSES:
            problems = ["no schema known for the response to " + request]
        else:
            problems = check(load(RESPONSES[request]), message.get("result"))
            if "result" not in message:
                problems.append("a response without result")
    for p in problems:
        failures.append(f"message {number} ({sender} {method or 'response'}): {p}")

for f in failures:
    print(f)
print(f"{count} messages checked, {len(failures)} problems")
sys.exit(1 if failures else 0)
