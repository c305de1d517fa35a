// The clipboard history's poll on the main thread: with nothing changed
// (only the change count is read) and with a changed 20 kB text (types,
// text, grapheme count and record).

#include <benchmark/benchmark.h>

#include "ClipboardHistory.h"
#include "ManualScheduler.h"
#include "Pasteboard.h"

namespace {

struct Bench {
  MemoryPasteboard pasteboard;
  ManualScheduler scheduler;
  ClipboardHistory history{{.pasteboard = &pasteboard,
                            .frontApplication = [] { return ClipboardHistory::FrontApplication{"kate", "kate"}; },
                            .scheduler = &scheduler,
                            .now = [] { return QDateTime::currentDateTime(); },
                            .enabled = [] { return true; }}};
  Bench() { history.start(); }
};

void BM_PollUnchanged(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.history.poll();
}
BENCHMARK(BM_PollUnchanged);

// Ten entries held, each poll a new 20 kB text of mixed scripts.
void BM_PollChanged20kB(benchmark::State& state) {
  Bench b;
  QString base;
  while (base.toUtf8().size() < 20000) base += QString::fromUtf8("Tovik café 東京 \U0001F600 line\n");
  for (int i = 0; i < 10; ++i) {
    b.pasteboard.setString(base + QString::number(i));
    b.history.poll();
  }
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.pasteboard.setString(base + QString::number(++n));
    state.ResumeTiming();
    b.history.poll();
  }
  if (b.history.items().size() != ClipboardHistory::capacity) state.SkipWithError("not recorded");
}
BENCHMARK(BM_PollChanged20kB)->Unit(benchmark::kMicrosecond);

}  // namespace
