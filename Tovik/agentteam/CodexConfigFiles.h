#pragma once
// The file operations of connecting a project to Codex. Files of another
// program are never written in place: new content goes into a private
// folder beside the file and replaces it by one rename, keeping its
// permission bits. Virtual so that tests can make a chosen write fail.

#include <filesystem>
#include <optional>
#include <string>

#include "CodexConnectionFailure.h"

class CodexConfigFiles {
 public:
  virtual ~CodexConfigFiles() = default;

  // The real file system.
  static CodexConfigFiles& system();

  // Passes when the item is a folder (`directory`) or a regular file owned
  // by the current user; a missing file passes, a missing folder does not.
  // A failure names the item and why it is refused.
  // Symbolic links are never followed and always fail.
  virtual void owned(const std::filesystem::path& item, bool directory);

  // The file's bytes, or none when it does not exist.
  virtual std::optional<std::string> read(const std::filesystem::path& file);

  // Replaces (or creates) the file with the bytes through a private folder
  // ".tovik-write-<UUID>" beside it and an atomic rename; the file keeps its
  // permission bits and group (a new file gets 0600).
  virtual void atomicWrite(const std::string& bytes, const std::filesystem::path& file);

  // Deletes the file; a file that is already gone is fine.
  virtual void remove(const std::filesystem::path& file);

  // Creates the folder (not its parents); an existing one is fine.
  virtual void createFolder(const std::filesystem::path& folder);

  // Removes the private write folders that a process killed during
  // atomicWrite left in the folder: our own folders of that name only.
  virtual void removeLeftovers(const std::filesystem::path& folder);
};
