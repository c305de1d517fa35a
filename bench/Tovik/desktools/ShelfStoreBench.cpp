// Listing a shelf of 1,000 copies: one directory read, one date per copy,
// one sort.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ShelfStore.h"

static void BM_ShelfReload1000(benchmark::State& state) {
  QTemporaryDir home;
  const QString folder = home.filePath("inbox");
  QDir().mkpath(folder);
  for (int i = 0; i < 1000; ++i) {
    QFile f(QDir(folder).filePath(QStringLiteral("copy %1.txt").arg(i)));
    if (f.open(QIODevice::WriteOnly)) f.write("x");
  }
  ShelfStore store(folder);
  for (auto _ : state) {
    store.reload();
    benchmark::DoNotOptimize(store.files().size());
  }
}
BENCHMARK(BM_ShelfReload1000)->Unit(benchmark::kMillisecond);
