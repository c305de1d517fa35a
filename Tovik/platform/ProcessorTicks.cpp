/*
 * Turns the kernel's running tick counters into a load figure. One reading holds totals since
 * boot, so a load takes two readings some time apart, both handed to `usage`. Finding the file is
 * kept apart from checking its text, and nothing is remembered between calls.
 */
#include "ProcessorTicks.h"

#include <QFile>
#include <QList>
#include <array>

namespace {

// Positions in the "cpu" line after its label.
enum Field { userTime, niceTime, systemTime, idleTime, iowaitTime, irqTime, softirqTime, stealTime, fieldCount };
// Kernels before 2.6 give only the first four; the rest count as 0.
constexpr int requiredFields = 4;

}  // namespace

std::optional<ProcessorTicks> ProcessorTicks::parse(const QByteArray& stat) {
  for (const QByteArray& line : stat.split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    // The match is exact, so the per-processor lines "cpu0", "cpu1" are passed over.
    if (parts.isEmpty() || parts.front() != "cpu") continue;
    if (parts.size() - 1 < requiredFields) return std::nullopt;
    std::array<uint64_t, fieldCount> value{};
    // Columns after the eighth are not read: Linux already counts guest time within user and nice
    // time.
    for (int i = 0; i < fieldCount && i + 1 < parts.size(); ++i) {
      bool ok = false;
      value[i] = parts[i + 1].toULongLong(&ok);
      if (!ok) return std::nullopt;
    }
    ProcessorTicks ticks;
    ticks.busy = value[userTime] + value[niceTime] + value[systemTime] + value[irqTime] + value[softirqTime] +
                 value[stealTime];
    ticks.total = ticks.busy + value[idleTime] + value[iowaitTime];
    return ticks;
  }
  return std::nullopt;
}

QString ProcessorTicks::procFolder() {
  const QString moved = qEnvironmentVariable("TOVIK_PROC_DIR");
  return moved.isEmpty() ? QStringLiteral("/proc") : moved;
}

std::optional<ProcessorTicks> ProcessorTicks::read() {
  QFile file(procFolder() + QStringLiteral("/stat"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // /proc files report no size: read until the end.
  return parse(file.readAll());
}

double ProcessorTicks::usage(const ProcessorTicks& before, const ProcessorTicks& after) {
  // The counters are unsigned: a fall would wrap to a huge difference, and equal totals would
  // divide by zero.
  if (after.total <= before.total || after.busy < before.busy) return 0;
  const double share = double(after.busy - before.busy) / double(after.total - before.total);
  // If idle time falls between readings, busy may grow by 10 and total by 8: 1.25, returned as 1.
  return share > 1 ? 1 : share;
}
