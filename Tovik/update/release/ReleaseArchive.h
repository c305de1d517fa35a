#pragma once
// Packs a bundle into an update archive: a zip holding one folder, "Tovik",
// with the bundle's directories, files and links and their modes.

#include <filesystem>

// Throws std::runtime_error saying what failed; never leaves a partial
// archive at `archive`. A bundle that the installer would refuse is not
// packed, and the error says why: one that breaks the archive rules (too many
// entries or bytes, special files, modes or links that unpacking would not
// keep), or that is not signed as it now stands. Which app and version it is
// stays the feed's and the installer's concern.
void writeUpdateArchive(const std::filesystem::path& bundle, const std::filesystem::path& archive);
