#include "CodexMCPMode.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <thread>

#include "CodexMCPLineReader.h"

namespace CodexMCPMode {

void serve(CodexMCPServer& server, int inputFd, const CodexMCPServer::Emit& emit) {
  CodexMCPLineReader reader(
      [&](std::string_view line) {
        CodexJSON message;
        try {
          message = CodexJSON::decode(line);
        } catch (const CodexJSONError&) {
          emit(CodexMCPServer::errorMessage(nullptr, CodexMCPServer::invalidJSON));
          return;
        }
        server.handle(message, emit);
      },
      [&] { emit(CodexMCPServer::errorMessage(nullptr, CodexMCPServer::lineTooLong)); });

  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(inputFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) reader.finish();  // a last line needs no line feed
    if (n <= 0) return;           // a read failure ends the input too, mid-line or not
    reader.feed(std::string_view(chunk, static_cast<size_t>(n)));
  }
}

void run(CodexMCPServer::Request request, bool managedWorker, CodexMCPServer::Emit emit,
         CodexMCPServer::WorkerRunner runner, int inputFd) {
  // An ignored signal is discarded on Linux and never reaches sigwait, so the
  // termination signals are blocked instead, before any thread exists.
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGINT);
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);
  // A write to a closed standard output then fails instead of ending us.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // Never destroyed: the process ends with _exit while calls may still run.
  auto* server = new CodexMCPServer(std::move(request), managedWorker, std::move(runner));

  try {
    std::thread([server, termination] {
      int signalNumber = 0;
      while (sigwait(&termination, &signalNumber) != 0) {
      }
      server->shutdown(drainSeconds);
      ::_exit(0);
    }).detach();
  } catch (const std::system_error&) {
    // Nobody would take them: let the signals end the process as usual.
    pthread_sigmask(SIG_UNBLOCK, &termination, nullptr);
  }

  serve(*server, inputFd, emit);
  server->shutdown(drainSeconds);
  ::_exit(0);
}

}  // namespace CodexMCPMode
