#pragma once
// The children of the owned-process and watchdog tests: shell scripts with
// nothing of the test's environment but a PATH.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CodexOwnedProcess.h"

namespace ProcessTestSupport {

inline const CodexOwnedProcess::Environment shellEnvironment{{"PATH", "/usr/bin:/bin"}};

// `/bin/sh -c script` in "/", in `group` when one is given.
inline std::unique_ptr<CodexOwnedProcess> shellChild(const std::string& script,
                                                     std::optional<pid_t> group = std::nullopt) {
  return std::make_unique<CodexOwnedProcess>("/bin/sh", std::vector<std::string>{"-c", script}, "/",
                                             shellEnvironment, group);
}

}  // namespace ProcessTestSupport
