#pragma once
// What an install of Tovik puts in its prefix, and the links README's install
// makes in the home folder that lead into such a prefix. The removal works
// from this so that it takes, or names, exactly Tovik's own files and never
// a folder that Tovik shares with other programs (/usr/local, ~/.local, a
// build folder).

#include <filesystem>
#include <optional>
#include <vector>

namespace InstallLayout {

// Where an install puts the pairing libraries inside its prefix.
const std::filesystem::path& libraryFolder();

// Whether `relative`, a path inside a prefix, is Tovik's own: bin/Tovik,
// anything in libexec/tovik or share/tovik, a pairing library, the desktop
// entry or an icon; or, when `folder`, a folder on the way to them.
bool isTovikOwn(const std::filesystem::path& relative, bool folder);

// Whether everything in `prefix` is Tovik's own (links are not followed), so
// that the folder as a whole is Tovik's.
bool holdsOnlyTovik(const std::filesystem::path& prefix);

// Tovik's own files and folders that exist in `prefix`: the program, the
// helper's folder, the libraries, share/tovik, the desktop entry, the icons.
std::vector<std::filesystem::path> ownFiles(const std::filesystem::path& prefix);

// A link the install made in the home folder, and the file in a prefix it
// is made to lead to.
struct HomeLink {
  std::filesystem::path link;
  std::filesystem::path inPrefix;  // relative to the prefix
};
// README's links that are there as links: onto PATH, into the application
// list and, one per icon, into the icon theme.
std::vector<HomeLink> homeLinks(const std::filesystem::path& home);
// The prefix `link` leads into: its target without `inPrefix`; none when it
// leads anywhere else.
std::optional<std::filesystem::path> prefixOf(const HomeLink& link);
// Whether `link` leads to `folder` or anything inside it.
bool leadsInto(const HomeLink& link, const std::filesystem::path& folder);

}  // namespace InstallLayout
