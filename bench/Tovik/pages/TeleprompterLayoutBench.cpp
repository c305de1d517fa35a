// Laying out a 50 kB script in the teleprompter's view at a new text size:
// a size change replaces the text and lays it out on the main thread, so it
// should stay well under two frames' worth of work (goal: under 30 ms).

#include <benchmark/benchmark.h>

#include <QApplication>

#include "PrompterCoordinator.h"
#include "PrompterTextView.h"
#include "TeleprompterModel.h"
#include "UserDefaults.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench-teleprompter";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QApplication(argc, argv);
  return *a;
}

QString script50k() {
  const QString paragraph = QStringLiteral(
      "Good evening, and welcome. Tonight we look at how the river towns rebuilt after the flood, "
      "what the new bridge means for the market, and why the school choir is singing in three languages.\n");
  QString script;
  while (script.size() < 50 * 1024) script += paragraph;
  return script;
}

// Each iteration switches between the measured size and another one, so
// every layout is a real change.
void BM_LayOutScriptAtSize(benchmark::State& state) {
  app();
  MemoryUserDefaults defaults;
  TeleprompterModel model(defaults);
  PrompterTextView view;
  view.resize(500, 80);
  PrompterCoordinator coordinator(model);
  coordinator.attach(&view);
  const QString script = script50k();
  const double size = static_cast<double>(state.range(0));
  coordinator.update(script, size + 2, false, true);
  for (auto _ : state) {
    state.PauseTiming();
    coordinator.update(script, size + 2, false, true);
    state.ResumeTiming();
    coordinator.update(script, size, false, true);
    benchmark::DoNotOptimize(coordinator.contentHeight());
  }
}
BENCHMARK(BM_LayOutScriptAtSize)->Arg(24)->Arg(36)->Unit(benchmark::kMillisecond);

}  // namespace
