#pragma once
// Downloading the archive a verified feed names: streamed to disk in chunks
// of 65,536 bytes, each counted against the feed's size before it is written
// and hashed on the way, so memory stays at one chunk whatever the size.

#include <QNetworkAccessManager>

#include <chrono>
#include <filesystem>
#include <functional>

#include "UpdateFeed.h"
#include "UpdateInstaller.h"

namespace UpdateInstaller {

inline constexpr size_t downloadChunk = 65536;
inline constexpr std::chrono::seconds downloadDeadline{1800};

// Blocks the calling thread (never the main thread) on a local event loop
// until the archive "Tovik-<version>.zip" in `folder` is complete and
// matches the feed, and returns its path; throws UpdateInstaller::Error
// (download, size or checksum) otherwise. `session` lives on the calling
// thread. `progress` gets the fraction done at most once per whole percent.
std::filesystem::path download(const UpdateFeed& feed, const std::filesystem::path& folder,
                               QNetworkAccessManager& session, const std::function<void(double)>& progress,
                               const QString& version);

}  // namespace UpdateInstaller
