/*
 * Gives an editing worker a fresh detached checkout by running git as a child process. Preparation
 * first confirms that HEAD names a commit, then notes whether the project is dirty, creates the
 * parent folder and adds the worktree, so a project without a commit fails before a folder is
 * made. The git commands go through one runner that captures output under a time limit and stops
 * the process on success and failure alike. Failures reach the caller as exceptions.
 */
#include "CodexWorktree.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "CodexBridgeError.h"
#include "CodexBridgePaths.h"
#include "CodexOwnedProcess.h"
#include "CodexSpawn.h"

std::vector<std::string> CodexWorktree::gitArguments(const std::filesystem::path& project,
                                                     const std::vector<std::string>& arguments) {
  // The fixed options stand in front because git reads -c and -C before the subcommand; {"status",
  // "--porcelain"} thus ends the list as -C, project, status, --porcelain.
  std::vector<std::string> all{"-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false", "-C",
                               project.native()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

std::string CodexWorktree::git(const std::filesystem::path& project, const std::vector<std::string>& arguments,
                               const Check& check) {
  // No group given: git leads a group of its own, outside the watchdog's.
  CodexOwnedProcess process(gitExecutable, gitArguments(project, arguments), project,
                            CodexSpawn::currentEnvironment());
  try {
    std::string output = process.captureText(gitTimeout, check);
    process.stop(gitStopGrace);
    return output;
  } catch (...) {
    // Stops git before the exception moves on, so a command ended by the check or the time limit
    // is not left running.
    process.stop(gitStopGrace);
    throw;
  }
}

std::string CodexWorktree::newIdentifier() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom can be interrupted by a signal or fill part of the buffer, so the loop asks again
  // for what remains.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw CodexBridgeError::invalid("Cannot create worktree identity");
    got += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void CodexWorktree::createPrivateDirectory(const std::filesystem::path& directory) {
  std::filesystem::path current;
  // Walks from the top down so that a parent exists before its child: /a/b takes the steps /a and
  // /a/b. Existing folders keep their mode. EEXIST also passes for a plain file, which is why the
  // final path is tested with is_directory afterwards.
  for (const auto& part : directory.lexically_normal()) {
    current /= part;
    if (part.empty() || current == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
    throw CodexBridgeError::invalid("Cannot create " + current.native() + ": " + std::strerror(errno));
  }
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    throw CodexBridgeError::invalid("Cannot create " + directory.native() + ": " +
                                    std::generic_category().message(ENOTDIR));
}

CodexWorktree CodexWorktree::prepare(const std::filesystem::path& project, const std::filesystem::path& directory,
                                     const Check& check) {
  git(project, {"rev-parse", "--verify", "HEAD"}, check);
  // Porcelain output is empty for an unchanged tree, so one line of output is enough to mark the
  // project dirty.
  const bool dirty = !git(project, {"status", "--porcelain"}, check).empty();
  createPrivateDirectory(directory);
  const std::filesystem::path path = directory / newIdentifier();
  git(project, {"worktree", "add", "--detach", path.native(), "HEAD"}, check);
  return CodexWorktree{path, dirty};
}

CodexWorktree CodexWorktree::prepare(const std::filesystem::path& project, const Check& check) {
  return prepare(project, CodexBridgePaths::forCurrentUser().worktrees(), check);
}
