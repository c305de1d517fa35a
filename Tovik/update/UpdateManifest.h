#pragma once
// The proof that a bundle comes from the same signer as the running copy: a
// manifest of every directory (path, mode), file (path, mode, size, SHA-256)
// and symbolic link (path, target, which must stay inside the bundle), and an
// Ed25519 signature over the manifest's exact bytes. A bundle verifies only
// when it holds exactly the listed entries, nothing more and nothing special
// (no devices, FIFOs or sockets).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "UpdateCrypto.h"

namespace UpdateManifest {

// The description of the bundle's tree as the manifest lists it, without the
// manifest and its signature. None when the tree holds a special file, a link
// that leaves the bundle, or cannot be read.
std::optional<nlohmann::json> describe(const std::filesystem::path& bundle);

// Whether a link at `linkPath` (relative to the bundle) with `target` points
// inside the bundle: relative, and never climbing above the bundle's top.
bool linkStaysInside(std::string_view linkPath, std::string_view target);

// Writes the manifest and its signature into the bundle. Throws a
// std::runtime_error saying why when the bundle cannot be described.
void sign(const std::filesystem::path& bundle, const UpdateCrypto::SigningKey& key);

// Whether the bundle's manifest is signed by the key (padded base64 of the
// raw 32-byte key) and the tree matches it exactly.
bool verify(const std::filesystem::path& bundle, std::string_view publicKeyBase64);

// Whether the bundle carries a manifest and a signature and the tree matches
// the manifest exactly; the signature itself is not checked.
bool listsTree(const std::filesystem::path& bundle);

}  // namespace UpdateManifest
