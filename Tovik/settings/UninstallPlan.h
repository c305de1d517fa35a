#pragma once
// What the self-removal moves to the Trash, worked out without touching a
// file: Tovik's data and cache folders under the home folder and the
// update's leftover working folders. Every item must lie directly in the
// folder it is expected in, under the name it is expected to have, so a
// strange home folder or a crafted listing can never aim the removal at
// anything else.

#include <filesystem>
#include <optional>
#include <vector>

struct UninstallPlan {
  std::vector<std::filesystem::path> items;

  static constexpr const char* updateFolderPrefix = "tovik-update-";

  // None when `home` is empty, relative or the root folder. `temporaryFolder`
  // is the update's working folder (none when unknown) and `temporaryItems`
  // what it lists; only entries directly in it whose names begin with
  // "tovik-update-" are taken, in the given order. `stagingItems` are the
  // staging folders that killed updates left beside the installed copy;
  // only absolute paths with a staging folder's name are taken.
  static std::optional<UninstallPlan> make(const std::filesystem::path& home,
                                           const std::optional<std::filesystem::path>& temporaryFolder,
                                           const std::vector<std::filesystem::path>& temporaryItems,
                                           const std::vector<std::filesystem::path>& stagingItems = {});

  // Whether an install prefix may go to the Trash: a Tovik bundle (its
  // information names our identifier) that holds nothing but Tovik's own
  // files, a real folder of this user that the user can write and whose
  // parent the user can write, strictly inside the home folder and not on a
  // removable volume (/media, /run/media, /mnt). A package under /usr, the
  // home folder itself, a prefix shared with other programs (~/.local) or a
  // build folder never is.
  static bool isRemovableBundle(const std::filesystem::path& prefix, const std::filesystem::path& home);
  // Whether the prefix's information names Tovik's identifier.
  static bool namesTovik(const std::filesystem::path& prefix);
  // /media, /run/media, /mnt or anything below them.
  static bool onRemovableVolume(const std::filesystem::path& path);
};
