#pragma once
// Helpers of the pairing tests: hexadecimal values, a random source that
// replays given bytes, and the independent Python peers.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "TovikPairing/CodeBytes.h"
#include "TovikPairing/CodeRandom.h"

namespace PairingTest {

using TovikPairing::CodeBytes;

inline CodeBytes fromHex(std::string_view hex) {
  CodeBytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

inline std::string toHex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline CodeBytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Serves the given byte strings in order, each to one fill of exactly its
// size; a fill beyond them, or of another size, fails like a broken source.
struct ScriptedRandom {
  std::shared_ptr<std::deque<CodeBytes>> secret = std::make_shared<std::deque<CodeBytes>>();
  std::shared_ptr<std::deque<CodeBytes>> plain = std::make_shared<std::deque<CodeBytes>>();

  static TovikPairing::CodeRandom::Fill from(std::shared_ptr<std::deque<CodeBytes>> queue) {
    return [queue](std::span<std::uint8_t> out) {
      if (queue->empty() || queue->front().size() != out.size()) return false;
      std::copy(queue->front().begin(), queue->front().end(), out.begin());
      queue->pop_front();
      return true;
    };
  }
  TovikPairing::CodeRandom source() const { return {from(secret), from(plain)}; }
};

// A system random source whose plain half can be switched off.
inline TovikPairing::CodeRandom failingPlainRandom() {
  auto random = TovikPairing::CodeRandom::system();
  random.plain = [](std::span<std::uint8_t>) { return false; };
  return random;
}

inline const char* python() { return "/usr/bin/python3"; }

// Whether Debian's python3 has the modules the peers need.
inline bool pythonHas(const std::string& modules) {
  const std::string command = std::string(python()) + " -c 'import " + modules + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Runs a Python script with a JSON request on standard input; its JSON answer,
// or none when it failed.
inline std::optional<nlohmann::json> runPython(const std::string& script, const nlohmann::json& request) {
  char inName[] = "/tmp/tovik-pairing-in-XXXXXX";
  char outName[] = "/tmp/tovik-pairing-out-XXXXXX";
  const int in = mkstemp(inName), out = mkstemp(outName);
  if (in < 0 || out < 0) return std::nullopt;
  const std::string text = request.dump();
  if (write(in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
  lseek(in, 0, SEEK_SET);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::string py = python(), path = script;
  char* argv[] = {py.data(), path.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  const bool spawned = posix_spawn(&pid, py.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (spawned) waitpid(pid, &status, 0);
  close(in);
  close(out);
  std::ifstream answer(outName);
  std::stringstream buffer;
  buffer << answer.rdbuf();
  std::filesystem::remove(inName);
  std::filesystem::remove(outName);
  if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return nlohmann::json::parse(buffer.str(), nullptr, false);
}

inline std::string testFile(const char* name) { return std::string(TOVIK_PAIRING_TEST_DIR) + "/" + name; }

}  // namespace PairingTest
