#pragma once
// The built-in panel's brightness: read from the kernel's backlight device,
// written through the desktop's session manager, never by the app itself.
// A logind backend in the app; fakes in tests. Main thread only.

#include <functional>
#include <optional>

class BacklightControl {
 public:
  virtual ~BacklightControl() = default;

  // A panel to read and someone to write it.
  virtual bool available() const = 0;
  // The level now, 0 to 1; none without a readable panel.
  virtual std::optional<double> level() const = 0;
  // Asks for `level`; `done` tells whether it was taken.
  virtual void write(double level, std::function<void(bool)> done) = 0;
  // Looks again for the panel and for the writer (asynchronously).
  virtual void refresh() {}
};
