// CodexJSON decode and encode at realistic payload sizes, with nlohmann's own
// DOM parse of the same text as the yardstick, and one frame round trip.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "CodexJSON.h"
#include "CodexSocketIO.h"

namespace {

// A hook event of the kind Codex sends, with a tool input, repeated in an
// array until the text reaches `bytes`.
std::string payloadOfSize(size_t bytes) {
  // Mixes nested containers, whole and fractional numbers, a boolean and non-ASCII text, so that
  // the benchmarks reach the different value kinds.
  CodexJSON event{{"hook_event_name", "PostToolUse"},
                  {"session_id", "019a1f3c-5b7e-7d21-9a43-2f1e0c9b8a77"},
                  {"turn_id", "019a1f3c-6c10-7aa0-8d12-44aa90c1e2f3"},
                  {"cwd", "/home/ada/src/tovik"},
                  {"model", "gpt-5-codex"},
                  {"tool_name", "Bash"},
                  {"tool_input",
                   {{"command", CodexJSON::array({"bash", "-lc", "rg --files | head -n 200 && cmake --build build"})},
                    {"timeout_ms", 120000},
                    {"description", "List files and build the project"}}},
                  {"tool_response", "ok: 37 files, build finished in 12.4 s \u00e9\u00e8"},
                  {"stop_hook_active", false},
                  {"confidence", 0.875}};
  CodexJSON::Array items;
  std::string text;
  // The whole array is encoded again after each added event, which is slow but happens before any
  // timed loop. The text ends at or just past `bytes`, by less than one more event and its comma.
  while (text.size() < bytes) {
    items.push_back(event);
    text = CodexJSON::array(items).encode();
  }
  return text;
}

// 1 KiB, 64 KiB and 1 MiB. The real text is slightly longer, so the rates use `text.size()`
// instead.
const size_t kSizes[] = {1 << 10, 64 << 10, 1 << 20};

void BM_CodexJSONDecode(benchmark::State& state) {
  std::string text = payloadOfSize(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CodexJSON::decode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDOMParse(benchmark::State& state) {
  // The same text as in the CodexJSON case, so the two rates compare directly.
  std::string text = payloadOfSize(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CodexJSONEncode(benchmark::State& state) {
  std::string text = payloadOfSize(static_cast<size_t>(state.range(0)));
  // Decoded before the loop, so only encoding is timed. Encoding gives back the same text, as
  // `payloadOfSize` used the same default options, so its size is also the output size.
  CodexJSON value = CodexJSON::decode(text);
  for (auto _ : state) benchmark::DoNotOptimize(value.encode());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  std::string text = payloadOfSize(static_cast<size_t>(state.range(0)));
  nlohmann::json value = nlohmann::json::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(value.dump());
  // Counts the bytes of the source text, not of what `dump` writes, so that both encoders are
  // rated against the same number.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_FrameRoundTrip(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) state.SkipWithError("socketpair");
  CodexJSON request{{"operation", "hook"}, {"token", std::string(64, 'a')},
                    {"payload", CodexJSON::decode(payloadOfSize(1 << 10))}};
  // Echo peer on its own thread, as the bridge server would answer.
  std::thread echo([fd = fds[1]] {
    // The loop has no exit of its own: an exception from `receive` or `send` ends it. It must be
    // caught here, since one leaving a thread's function terminates the process.
    try {
      for (;;) CodexSocketIO::send(CodexSocketIO::receive(fd, 10), fd, 10);
    } catch (...) {
    }
  });
  for (auto _ : state) {
    CodexSocketIO::send(request, fds[0], 2);
    benchmark::DoNotOptimize(CodexSocketIO::receive(fds[0], 2));
  }
  ::shutdown(fds[0], SHUT_RDWR);
  // The shutdown before this ends the echo thread's wait for another frame. Joining before the
  // closes keeps `fds[1]` open for as long as that thread may use it.
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

BENCHMARK(BM_CodexJSONDecode)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_NlohmannDOMParse)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_CodexJSONEncode)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_NlohmannDump)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(BM_FrameRoundTrip);
