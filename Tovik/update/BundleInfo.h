#pragma once
// An installed Tovik is an install prefix (`bin/Tovik`, `libexec/`, `lib/`,
// `share/`): the bundle. Its information file names the app, its version
// and, in builds meant to update themselves, the update feed and the key that
// signs it. One reader serves the running copy and a staged update alike.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace BundleInfo {

inline constexpr std::string_view identifier = "com.fennowick.Tovik";
// Where the information, the manifest and its signature lie in a bundle.
inline constexpr std::string_view infoPath = "share/tovik/bundle.json";
inline constexpr std::string_view manifestPath = "share/tovik/manifest.json";
inline constexpr std::string_view signaturePath = "share/tovik/manifest.sig";

inline constexpr std::string_view identifierKey = "CFBundleIdentifier";
inline constexpr std::string_view versionKey = "CFBundleShortVersionString";
inline constexpr std::string_view buildKey = "CFBundleVersion";
inline constexpr std::string_view feedURLKey = "TovikUpdateFeedURL";
inline constexpr std::string_view publicKeyKey = "TovikUpdatePublicKey";

// The bundle's information as a JSON object with at least one key; none when
// the file is missing, unreadable, a link, not JSON or not a non-empty object.
std::optional<nlohmann::json> read(const std::filesystem::path& bundle);

// The running copy's bundle: the path this process was started from, two
// levels up (`PREFIX/bin/Tovik` gives `PREFIX`), also once an install has
// replaced that file. None when it cannot be known.
std::optional<std::filesystem::path> runningBundle();

// The contents of a small regular file of a bundle; none when it is missing,
// a link or anything but a regular file, larger than `largest`, or unreadable.
std::optional<std::string> readFile(const std::filesystem::path& file, std::uintmax_t largest);

// A text value of the information, none when missing or not a text.
std::optional<std::string> text(const nlohmann::json& info, std::string_view key);

}  // namespace BundleInfo
