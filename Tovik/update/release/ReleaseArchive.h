#pragma once
// Packs a bundle into an update archive: a zip holding one folder, "Tovik",
// with the bundle's directories, files and links and their modes.

#include <filesystem>

// Throws std::runtime_error saying what failed; never leaves a partial
// archive at `archive`.
void writeUpdateArchive(const std::filesystem::path& bundle, const std::filesystem::path& archive);
