#pragma once
// What the phone link carries: the phone's hello and ping, and the agent
// team's status as the phone shows it. The JSON here is the contract the
// phone app speaks, so every key and case name is fixed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "CodexDate.h"

enum class CompanionPhase { idle, working, needsReview, ready, interrupted, disconnected };

std::string_view companionPhaseName(CompanionPhase phase);

struct CompanionWorker {
  std::string id;
  std::string role;   // at most 40 characters
  std::string phase;  // the worker phase word
  std::string color;  // "#" and six hexadecimal digits

  bool operator==(const CompanionWorker&) const = default;
};

struct CompanionStatus {
  CodexDate generatedAt;
  std::optional<std::string> project;  // the folder name; the key is left out when absent
  CompanionPhase phase = CompanionPhase::idle;
  std::vector<CompanionWorker> workers;  // at most 12, in the team's order
  int reviewCount = 0;

  bool operator==(const CompanionStatus&) const = default;

  nlohmann::json toJSON() const;
  static CompanionStatus fromJSON(const nlohmann::json& json);
};

struct CompanionHello {
  std::string phoneID;
  bool operator==(const CompanionHello&) const = default;
};
struct CompanionPing {
  bool operator==(const CompanionPing&) const = default;
};

// One frame's content: hello and ping from the phone, status from the Mac.
using CompanionMessage = std::variant<CompanionHello, CompanionPing, CompanionStatus>;

// An object with exactly one key naming the case, holding an object.
nlohmann::json companionMessageJSON(const CompanionMessage& message);
// Keys that name no case are ignored. Throws nlohmann::json::exception when
// not exactly one case key is present, or for a missing key or wrong type.
CompanionMessage companionMessage(const nlohmann::json& json);
// One frame's payload: exactly one JSON value, nothing after it, holding a
// message. Throws nlohmann::json::exception.
CompanionMessage decodeCompanionMessage(std::span<const std::uint8_t> payload);
