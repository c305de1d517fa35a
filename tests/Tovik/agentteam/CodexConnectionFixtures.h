#pragma once
// Shared by the Codex connection tests: a temporary project folder, small
// file helpers, the message of a failure and the block Tovik writes.

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CodexConnectionFailure.h"

namespace codextest {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in
// it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovik-connection-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const fs::path& file, const std::string& bytes, mode_t mode = 0600) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(file.c_str(), mode);
}

inline mode_t modeOf(const fs::path& file) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

inline std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Every entry under a folder (recursively, links not followed) with the
// sha256 of each file's bytes and its mode, so that a test can tell that
// nothing at all changed.
inline std::map<std::string, std::string> treeState(const fs::path& root) {
  std::map<std::string, std::string> state;
  if (!fs::exists(fs::symlink_status(root))) return state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    const auto status = entry.symlink_status();
    std::string value = std::to_string(modeOf(entry.path()));
    if (fs::is_symlink(status)) value += " -> " + fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status)) value += " " + sha256(readFile(entry.path()));
    state[name] = value;
  }
  return state;
}

// The message of the connection failure `call` throws.
inline std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CodexConnection::Failure& f) {
    return f.message;
  }
  return "(no failure)";
}

// The ways a connected project's folder goes: each takes it away and names
// the folder that is then not there. `renamed` is where it goes when renamed.
struct GoneFolder {
  const char* name;
  std::function<void()> takeAway;
  fs::path missing;
};
inline std::vector<GoneFolder> goneFolders(const fs::path& project, const fs::path& renamed) {
  const fs::path codex = project / ".codex";
  return {
      {"deleted", [=] { fs::remove_all(project); }, project},
      {"renamed away", [=] { fs::rename(project, renamed); }, project},
      {"a file in its place", [=] { fs::remove_all(project); writeFile(project, "x"); }, project},
      {"its .codex deleted", [=] { fs::remove_all(codex); }, codex},
  };
}

// Tovik's block in config.toml for the helper at
// "/opt/tovik/libexec/tovik/TovikCodexBridge".
inline const std::string kBlock =
    "# BEGIN TOVIK CODEX COORDINATOR\n"
    "[mcp_servers.tovik]\n"
    "command = \"/opt/tovik/libexec/tovik/TovikCodexBridge\"\n"
    "args = [\"mcp\"]\n"
    "startup_timeout_sec = 10\n"
    "tool_timeout_sec = 1900\n"
    "supports_parallel_tool_calls = true\n"
    "env_vars = [\"CODEX_HOME\", \"TOVIK_CODEX\"]\n"
    "# END TOVIK CODEX COORDINATOR\n";

}  // namespace codextest
