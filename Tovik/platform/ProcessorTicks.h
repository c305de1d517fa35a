#pragma once
// The processor's time counters since boot, summed over all processors, from
// the kernel's /proc/stat (its folder moved by TOVIK_PROC_DIR). Reads a
// small kernel file; callable on any thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

struct ProcessorTicks {
  uint64_t busy = 0;   // user, nice, system, irq, softirq and steal
  uint64_t total = 0;  // busy, idle and iowait
  bool operator==(const ProcessorTicks&) const = default;

  // The counters of the "cpu" line of a /proc/stat text; none when that
  // line is missing or malformed.
  static std::optional<ProcessorTicks> parse(const QByteArray& stat);
  // The counters now; none when the file cannot be read or parsed.
  static std::optional<ProcessorTicks> read();
  static QString procFolder();

  // The busy share of the time between two readings, 0 to 1; 0 when the
  // counters did not grow.
  static double usage(const ProcessorTicks& before, const ProcessorTicks& after);
};
