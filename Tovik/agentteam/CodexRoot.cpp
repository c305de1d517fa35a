/*
 * Converts a lead task's record to and from JSON, both directions using the same key names.
 * Reading collects every field first and asks the field reader once at the end, so a partly filled
 * root is never returned.
 */
#include "CodexRoot.h"

#include "CodexJSONFields.h"

CodexJSON CodexRoot::toJSON() const {
  CodexJSON::Object object{
      {"id", id},
      {"project", project},
      {"turnID", turnID},
      {"revision", static_cast<long long>(revision)},
      {"model", model},
      {"phase", phase},
      {"lastActivity", lastActivity.sinceReferenceDate},
      {"paused", paused},
  };
  // Without this key the root reads back with no directory of its own, and directory() falls back
  // to the project.
  if (workingDirectory) object.emplace("workingDirectory", *workingDirectory);
  return object;
}

std::optional<CodexRoot> CodexRoot::fromJSON(const CodexJSON& json) {
  CodexJSONFields fields(json);
  CodexRoot root;
  root.id = fields.string("id");
  root.project = fields.string("project");
  root.turnID = fields.string("turnID");
  root.revision = fields.integer("revision");
  root.model = fields.string("model");
  root.phase = fields.string("phase");
  root.lastActivity = CodexDate{fields.number("lastActivity")};
  root.paused = fields.boolean("paused");
  root.workingDirectory = fields.optionalString("workingDirectory");
  if (!fields.ok()) return std::nullopt;
  return root;
}
