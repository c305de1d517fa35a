#pragma once
// The environment the tests start the helper with: the test's own, without
// the mark of a managed worker, and a home folder of the test's own.

#include <map>
#include <string>
#include <vector>

extern char** environ;

inline std::map<std::string, std::string> helperEnvironment(const std::string& home) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env.erase("TOVIK_MANAGED_WORKER");
  env["HOME"] = home;
  return env;
}

// As posix_spawn takes them: "NAME=value".
inline std::vector<std::string> environmentStrings(const std::map<std::string, std::string>& env) {
  std::vector<std::string> strings;
  for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
  return strings;
}
