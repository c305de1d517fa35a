#pragma once
// Bundles, keys and archives for the update tests: a small install prefix
// shaped like a real one, signed by the release tool, and a zip writer that
// can also put in what a release never holds.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProcessTestSupport.h"
#include "UpdateCrypto.h"

namespace UpdateBundleFixture {

namespace fs = std::filesystem;
using ProcessTestSupport::readFile;
using ProcessTestSupport::shell;
using ProcessTestSupport::writeFile;

// Runs the release tool; its standard output, exit status in `status`.
inline std::string release(const std::string& arguments, int* status = nullptr) {
  return shell(std::string(TOVIK_RELEASE_PATH) + " " + arguments + " 2>&1", status);
}

// A fresh key from the release tool; returns its public key (base64).
inline std::string makeKey(const fs::path& keyFile) {
  return ProcessTestSupport::trimmed(release("keygen '" + keyFile.string() + "'"));
}

inline void writeInfo(const fs::path& bundle, const nlohmann::json& info) {
  fs::create_directories(bundle / "share/tovik");
  writeFile(bundle / "share/tovik/bundle.json", info.dump());
}

// An unsigned prefix: executables, a library with its link, the information.
inline void makeBundle(const fs::path& bundle, const std::string& version, const std::string& build,
                       const std::string& publicKey = "") {
  fs::create_directories(bundle / "bin");
  fs::create_directories(bundle / "libexec/tovik");
  fs::create_directories(bundle / "lib");
  writeFile(bundle / "bin/Tovik", "#!/bin/sh\necho Tovik " + version + "\n", true);
  writeFile(bundle / "libexec/tovik/TovikCodexBridge", "helper " + version, true);
  writeFile(bundle / "lib/libTovikPairing.so.0.1.0", std::string(3000, 'x') + version);
  fs::create_symlink("libTovikPairing.so.0.1.0", bundle / "lib/libTovikPairing.so.0");
  nlohmann::json info = {{"CFBundleIdentifier", "com.fennowick.Tovik"},
                         {"CFBundleShortVersionString", version},
                         {"CFBundleVersion", build}};
  if (!publicKey.empty()) {
    info["TovikUpdatePublicKey"] = publicKey;
    info["TovikUpdateFeedURL"] = "https://updates.example.org/feed.json";
  }
  writeInfo(bundle, info);
}

inline void signBundle(const fs::path& bundle, const fs::path& keyFile) {
  int status = -1;
  auto out = release("sign-bundle '" + bundle.string() + "' '" + keyFile.string() + "'", &status);
  if (status != 0) throw std::runtime_error(out);
}

// Everything that makes a tree what it is: names, kinds, modes, contents and
// link targets, as one digest.
inline std::string treeDigest(const fs::path& root) {
  std::vector<fs::path> items;
  for (const auto& entry : fs::recursive_directory_iterator(root)) items.push_back(entry.path());
  std::sort(items.begin(), items.end());
  std::string description;
  for (const auto& item : items) {
    struct stat info {};
    ::lstat(item.c_str(), &info);
    description += item.lexically_relative(root).string() + " " + std::to_string(info.st_mode) + " ";
    if (S_ISLNK(info.st_mode)) description += fs::read_symlink(item).string();
    if (S_ISREG(info.st_mode)) description += UpdateCrypto::sha256Hex(readFile(item));
    description += "\n";
  }
  return UpdateCrypto::sha256Hex(description);
}

// Writes a zip entry by entry, including entries no release would hold.
class ZipWriter {
 public:
  explicit ZipWriter(const fs::path& file) : writer_(archive_write_new(), &archive_write_free) {
    archive_write_set_format_zip(writer_.get());
    archive_write_open_filename(writer_.get(), file.c_str());
  }
  ~ZipWriter() { archive_write_close(writer_.get()); }

  void add(const std::string& name, mode_t kind, const std::string& contents = "", unsigned mode = 0644,
           const std::string& link = "") {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), kind);
    archive_entry_set_perm(entry.get(), mode);
    if (kind == AE_IFLNK) archive_entry_set_symlink(entry.get(), contents.c_str());
    if (!link.empty()) archive_entry_set_hardlink(entry.get(), link.c_str());
    if (kind == AE_IFREG) archive_entry_set_size(entry.get(), static_cast<la_int64_t>(contents.size()));
    archive_write_header(writer_.get(), entry.get());
    if (kind == AE_IFREG) archive_write_data(writer_.get(), contents.data(), contents.size());
  }

  // The whole tree under `name`, as the release tool packs it.
  void addTree(const fs::path& root, const std::string& name) {
    add(name, AE_IFDIR, "", 0755);
    std::vector<fs::path> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) items.push_back(entry.path());
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
      auto relative = name + "/" + item.lexically_relative(root).generic_string();
      struct stat info {};
      ::lstat(item.c_str(), &info);
      unsigned mode = info.st_mode & 07777;
      if (S_ISLNK(info.st_mode))
        add(relative, AE_IFLNK, fs::read_symlink(item).string(), 0777);
      else if (S_ISDIR(info.st_mode))
        add(relative, AE_IFDIR, "", mode);
      else
        add(relative, AE_IFREG, readFile(item), mode);
    }
  }

 private:
  std::unique_ptr<archive, decltype(&archive_write_free)> writer_;
};

// Rewrites the Unix mode an entry's central-directory record carries. Zip
// writers store no devices or FIFOs, but a crafted archive can claim them.
inline void setUnixMode(const fs::path& zip, const std::string& name, unsigned mode) {
  auto bytes = readFile(zip);
  const std::string record("PK\x01\x02", 4);
  for (size_t at = bytes.find(record); at != std::string::npos; at = bytes.find(record, at + 1)) {
    auto u16 = [&](size_t offset) { return unsigned(std::uint8_t(bytes[at + offset])) | unsigned(std::uint8_t(bytes[at + offset + 1])) << 8; };
    if (bytes.compare(at + 46, u16(28), name) != 0 || name.size() != u16(28)) continue;
    std::uint32_t external = std::uint32_t(mode) << 16;
    for (int i = 0; i < 4; ++i) bytes[at + 38 + i] = char((external >> (8 * i)) & 0xff);
  }
  writeFile(zip, bytes);
}

}  // namespace UpdateBundleFixture
