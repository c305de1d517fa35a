/*
 * Finds the running bundle and reads its information file in steps, each giving nothing on
 * failure: a bounded file read, a strict JSON parse, then a lookup of single text values. No step
 * explains why it failed.
 */
#include "BundleInfo.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "ProcessStatus.h"
#include "StrictJSON.h"

namespace BundleInfo {

namespace {

// Information files are a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t largestInfoFile = 64 * 1024;

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& file, std::uintmax_t largest) {
  std::error_code error;
  // symlink_status looks at the link itself; status would follow it and let a link to a regular
  // file through.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) || error) return std::nullopt;
  // The size is checked before reading, so an oversized file is never loaded; exactly `largest`
  // bytes still pass.
  if (std::filesystem::file_size(file, error) > largest || error) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  // Catches a file that could not be opened. An empty file passes and gives an empty string, since
  // a copy of no characters marks only `contents` as failed.
  if (!in) return std::nullopt;
  return contents.str();
}

std::optional<nlohmann::json> read(const std::filesystem::path& bundle) {
  auto contents = readFile(bundle / infoPath, largestInfoFile);
  if (!contents) return std::nullopt;
  auto info = StrictJSON::parseOrDiscarded(*contents);
  if (info.is_discarded() || !info.is_object() || info.empty()) return std::nullopt;
  return info;
}

std::optional<std::filesystem::path> runningBundle() {
  const std::filesystem::path executable = processExecutable(::getpid());
  if (executable.empty()) return std::nullopt;
  // Works on the path's text alone, without looking at the disk.
  return executable.parent_path().parent_path();
}

std::optional<std::string> text(const nlohmann::json& info, std::string_view key) {
  auto found = info.find(key);
  // The type check comes before get, which would throw on a number or another non-text value.
  if (found == info.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace BundleInfo
