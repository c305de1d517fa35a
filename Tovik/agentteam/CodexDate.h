#pragma once
// A wall-clock instant as the agent team shows and stores it: seconds since
// 1 January 2001 00:00:00 UTC, with fraction (the state file's date form).

#include <compare>

struct CodexDate {
  // Seconds between the Unix epoch and 1 January 2001 00:00:00 UTC.
  static constexpr double unixOffset = 978307200.0;

  double sinceReferenceDate = 0;

  static constexpr CodexDate fromUnix(double seconds) { return CodexDate{seconds - unixOffset}; }
  constexpr double unixSeconds() const { return sinceReferenceDate + unixOffset; }

  // Seconds from `earlier` to this instant.
  constexpr double operator-(CodexDate earlier) const { return sinceReferenceDate - earlier.sinceReferenceDate; }
  constexpr CodexDate operator+(double seconds) const { return CodexDate{sinceReferenceDate + seconds}; }

  friend constexpr auto operator<=>(const CodexDate&, const CodexDate&) = default;
};
