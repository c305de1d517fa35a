// The phone link's costs: a TLS-PSK handshake over loopback (the median
// should stay well under 5 ms) and the frame reader fed one byte at a time
// (should grow linearly with the bytes).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include <algorithm>

#include "BenchApplication.h"
#include "CompanionListener.h"

namespace {

// Client and listener share this thread, so one event loop drives both ends of each handshake and
// the measured time includes the work of both.
void Handshake(benchmark::State& state) {
  benchApplication();
  const auto transport = CompanionTransport::parameters(CompanionPairing::make("Mac", CodexDate{}));
  CompanionListener listener(transport);
  std::shared_ptr<CompanionChannel> accepted;
  bool serverReady = false;
  listener.onChannel = [&](std::shared_ptr<CompanionChannel> channel) {
    // Holds the channel after this callback returns, and sets its ready handler before start so
    // that the signal cannot be missed.
    accepted = channel;
    channel->onReady = [&] { serverReady = true; };
    channel->start();
  };
  if (!listener.listen(QHostAddress::LocalHost, 0)) {
    state.SkipWithError("no loopback listener");
    return;
  }
  std::vector<double> milliseconds;
  for (auto _ : state) {
    // Without this reset, the flag left true by the previous round would let the wait end on the
    // client alone.
    serverReady = false;
    bool clientReady = false;
    QElapsedTimer timer;
    timer.start();
    auto phone = CompanionChannel::connectTo("127.0.0.1", listener.serverPort(), transport);
    phone->onReady = [&] { clientReady = true; };
    phone->start();
    while (!(clientReady && serverReady) && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    phone->close();
    accepted.reset();
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  // With the 200 fixed iterations these read sorted entries 100 and 180.
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["p90_ms"] = milliseconds[milliseconds.size() * 9 / 10];
}
BENCHMARK(Handshake)->Iterations(200)->Unit(benchmark::kMillisecond);

void FramesByteAtATime(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> stream;
  while (stream.size() < total) {
    // Leaves four bytes of the remainder for framing: with 512 left, the payload is at most 508.
    // The inner min keeps the unsigned subtraction from wrapping, so a remainder of four or less
    // gives 0 and ends the loop.
    const auto payload = std::min<std::size_t>(companionFramePayloadLimit, total - stream.size() - std::min<std::size_t>(4, total - stream.size()));
    if (payload == 0) break;
    const auto frame = CompanionFrames::encode(std::vector<std::uint8_t>(payload, 'x'));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  for (auto _ : state) {
    // A new reader each round, so no partial frame carries over.
    CompanionFrames frames;
    std::size_t payloads = 0;
    for (std::uint8_t byte : stream) payloads += frames.append(std::span(&byte, 1)).size();
    benchmark::DoNotOptimize(payloads);
  }
  // Uses the length actually built, which can differ from the requested total, so the linear fit
  // matches the bytes fed.
  state.SetComplexityN(static_cast<benchmark::IterationCount>(stream.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(FramesByteAtATime)->RangeMultiplier(4)->Range(512, 131080)->Complexity(benchmark::oN);

}  // namespace
