#pragma once
// What an update archive may hold. The installer refuses an archive that
// breaks a rule ("The update couldn't be opened."), and the release tool
// refuses to pack a bundle that would break one, saying which: both read the
// rules from here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace UpdateArchiveRules {

// Bounds of what an archive may unpack to: entries (folders, files and
// links, the top folder included) and bytes of their contents.
inline constexpr std::uint64_t largestEntries = 20'000;
inline constexpr std::uint64_t largestBytes = std::uint64_t{1} << 30;
// The permission bits an unpacked entry keeps: set-user-ID, set-group-ID and
// sticky bits are dropped.
inline constexpr unsigned keptPermissions = 0777;

// A relative name that never climbs out of the folder it is unpacked in.
bool isPlainRelativeName(std::string_view name);

// Goes through an archive's entries in order, counting them and their bytes.
class Screen {
 public:
  // Nothing when the entry may be unpacked, else why not. `fileType` is the
  // type bits of the entry's mode (S_IFREG, S_IFDIR, S_IFLNK, ...); `size`
  // the bytes the entry declares.
  std::optional<std::string> admit(std::string_view name, mode_t fileType, bool hardLink, std::uint64_t size);

 private:
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace UpdateArchiveRules
