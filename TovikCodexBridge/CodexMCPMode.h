#pragma once
// The `mcp` mode: serves MCP on standard input and output for as long as
// Codex keeps the input open.

#include <unistd.h>

#include "CodexMCPServer.h"

namespace CodexMCPMode {

// How long running tool calls get to end once the server closes.
inline constexpr double drainSeconds = 5;

// Blocks SIGTERM and SIGINT (so every later thread inherits the mask and one
// thread takes them with sigwait), ignores SIGPIPE, serves until end of input
// or one of those signals, drains, and ends the process with status 0 without
// running destructors under live threads. Call before any other thread starts.
[[noreturn]] void run(CodexMCPServer::Request request, bool managedWorker, CodexMCPServer::Emit emit,
                      CodexMCPServer::WorkerRunner runner = {}, int inputFd = STDIN_FILENO);

// Reads `inputFd` to its end (or a read failure) and hands every message to
// the server; malformed lines are answered through `emit`. At the end of
// input a last line without its line feed is a line too; after a read
// failure an unfinished line is dropped, as it may be cut short.
void serve(CodexMCPServer& server, int inputFd, const CodexMCPServer::Emit& emit);

}  // namespace CodexMCPMode
