// Each step of one code exchange on its own (each side should stay well under
// 25 ms on a CI machine), and frame reading fed one byte at a time at growing
// sizes, whose time per byte must stay flat.

#include <benchmark/benchmark.h>

#include "TovikPairing/CodeClient.h"
#include "TovikPairing/CodeFrames.h"
#include "TovikPairing/CodeInvitation.h"

using namespace TovikPairing;
using namespace std::chrono_literals;

namespace {

// One fixed instant handed to each call that takes a time, so an invitation does not age however
// long the benchmark runs.
const ContinuousTime now{100s};
const CodeBytes payload(2048, 0x5A);

// An exchange taken up to the client's proof, the point where the server can confirm. The members
// depend on each other in declaration order: the client needs the invitation's code and ID, the
// server the client's public key, and the proof the server's salt and key. Reordering them would
// read members not yet initialised.
struct Prepared {
  std::shared_ptr<CodeInvitation> invitation = CodeInvitation::make(std::nullopt, now);
  CodeClient client{invitation->code(), invitation->id()};
  std::unique_ptr<CodeServerExchange> server = invitation->begin(client.publicKey(), now);
  CodeBytes proof = client.respond(server->salt(), server->publicKey());
};

void Invitation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CodeInvitation::make(std::nullopt, now));
}
BENCHMARK(Invitation)->Unit(benchmark::kMillisecond);

void ClientKeys(benchmark::State& state) {
  // A fixed code and ID, so that making an invitation adds nothing to the client's time.
  for (auto _ : state) benchmark::DoNotOptimize(CodeClient("123456", "7c0d5f0e-3a2b-4c1d-9e8f-00112233aabb"));
}
BENCHMARK(ClientKeys)->Unit(benchmark::kMillisecond);

void Begin(benchmark::State& state) {
  for (auto _ : state) {
    // A new invitation and client for each iteration, made off the clock, so only the server's
    // first step is timed.
    state.PauseTiming();
    auto invitation = CodeInvitation::make(std::nullopt, now);
    CodeClient client(invitation->code(), invitation->id());
    state.ResumeTiming();
    benchmark::DoNotOptimize(invitation->begin(client.publicKey(), now));
  }
}
BENCHMARK(Begin)->Unit(benchmark::kMillisecond);

void Respond(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto invitation = CodeInvitation::make(std::nullopt, now);
    CodeClient client(invitation->code(), invitation->id());
    auto server = invitation->begin(client.publicKey(), now);
    state.ResumeTiming();
    benchmark::DoNotOptimize(client.respond(server->salt(), server->publicKey()));
  }
}
BENCHMARK(Respond)->Unit(benchmark::kMillisecond);

void Confirm2048(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Prepared p;
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.server->confirm(p.proof, payload, now));
  }
}
BENCHMARK(Confirm2048)->Unit(benchmark::kMillisecond);

void Finish2048(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Prepared p;
    // The server's confirmation is made off the clock; only the client's handling of its proof and
    // sealed payload is timed.
    const auto confirmation = p.server->confirm(p.proof, payload, now);
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.client.finish(confirmation.proof, confirmation.sealed));
  }
}
BENCHMARK(Finish2048)->Unit(benchmark::kMillisecond);

// Two largest frames (16,392 bytes at the top size) arriving byte by byte.
void FramesByteByByte(benchmark::State& state) {
  const std::size_t body = static_cast<std::size_t>(state.range(0));
  CodeBytes stream = CodeFrames::encode(CodeBytes(body, 'x'));
  // The copy is needed because a vector may not insert a range of itself: growing would invalidate
  // the source iterators.
  const CodeBytes second = stream;
  stream.insert(stream.end(), second.begin(), second.end());
  for (auto _ : state) {
    CodeFrames frames;
    std::size_t bodies = 0;
    for (std::uint8_t byte : stream) bodies += frames.append({&byte, 1}).size();
    benchmark::DoNotOptimize(bodies);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  // N is the length of the whole stream, not of one body: the 8192-byte size gives 2 x (8192 + 4)
  // = 16,392. The linear fit is then a time per byte.
  state.SetComplexityN(static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(FramesByteByByte)->RangeMultiplier(4)->Range(128, 8192)->Complexity(benchmark::oN);

}  // namespace
