#pragma once
// Loads a track's artwork from the address its player announced. Any program
// on the session bus can claim a player's name, so the address is not
// trusted: only http and https (with a deadline and a size cap, one download
// at a time: a new address aborts the one before, whose `done` gets none) or a
// file: address of a regular file (no device, pipe or folder) are read, and
// the image is decoded with an allocation limit, off the main thread, and
// made no larger than any place shows it: drawing it then never costs the
// main thread in proportion to what a server sent, nor does keeping it cost
// more than a few megabytes. Anything else gives no artwork. `done` runs
// once, on the main thread.

#include <QImage>
#include <QUrl>
#include <functional>
#include <optional>

struct ArtworkLimits {
  int timeoutMs = 10000;
  qint64 maxBytes = 8 * 1024 * 1024;
  int decodeLimitMb = 128;
  int maxSide = 1024;  // pixels, on the longer side
};

void fetchArtwork(const QUrl& url, std::function<void(std::optional<QImage>)> done);
void fetchArtwork(const QUrl& url, std::function<void(std::optional<QImage>)> done, const ArtworkLimits& limits);
