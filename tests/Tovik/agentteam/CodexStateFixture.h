#pragma once
// A state for one connected project on a fake clock, with short ways to send
// the lead session's hook events and to reserve workers.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "CodexState.h"

inline const std::string kProject = "/home/ada/src/app";

// A version-7 UUID text whose time is `milliseconds`.
inline std::string turnAt(uint64_t milliseconds, unsigned sequence = 0) {
  char text[48];
  std::snprintf(text, sizeof text, "%08llx-%04llx-7%03x-8000-000000000000",
                static_cast<unsigned long long>((milliseconds >> 16) & 0xFFFFFFFF),
                static_cast<unsigned long long>(milliseconds & 0xFFFF), sequence & 0xFFF);
  return text;
}

// The message of the CodexState::Failure that `operation` throws.
inline std::string failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CodexState::Failure& failure) {
    return failure.message();
  }
  return "(no failure)";
}

class CodexStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<CodexFakeClock> clock = std::make_shared<CodexFakeClock>();
  CodexState state{kProject, clock};

  void send(const std::string& event, const std::string& root, std::optional<std::string> turn = std::nullopt,
            std::optional<std::string> agent = std::nullopt, std::optional<std::string> role = std::nullopt) {
    state.hook({.event = event,
                .root = root,
                .turn = std::move(turn),
                .project = kProject,
                .model = "gpt-5-codex",
                .agent = std::move(agent),
                .role = std::move(role),
                .sourceDirectory = std::nullopt});
  }

  // A prompt of the lead at `milliseconds`; returns the root afterwards.
  const CodexRoot& prompt(const std::string& root, uint64_t milliseconds) {
    send("UserPromptSubmit", root, turnAt(milliseconds));
    return rootNamed(root);
  }

  const CodexRoot& rootNamed(const std::string& id) {
    for (const auto& r : state.roots) {
      if (r.id == id) return r;
    }
    ADD_FAILURE() << "no root " << id;
    static const CodexRoot none;
    return none;
  }

  const CodexWorker& workerNamed(const std::string& id) {
    for (const auto& w : state.workers) {
      if (w.id == id) return w;
    }
    ADD_FAILURE() << "no worker " << id;
    static const CodexWorker none;
    return none;
  }

  // Reserves a worker under the root's current turn and revision.
  std::string reserve(const std::string& root, const std::string& role = "Tester") {
    const CodexRoot current = rootNamed(root);
    return state.reserve(root, current.turnID, current.revision, role, "Run the tests.", false).id;
  }
};
