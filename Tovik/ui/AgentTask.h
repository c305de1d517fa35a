#pragma once
// One agent task as the mascot shows it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "BotEmote.h"
#include "BotState.h"
#include "EyeShape.h"

struct AgentTask {
  QString id;
  QString name;
  QString color;  // hexadecimal colour text, read through Color::hex
  BotState state = BotState::idle;
  int64_t stepIndex = 0;
  QStringList steps;
  bool isIntegration = false;
  std::optional<BotEmote> emote;
  std::optional<EyeShape> miniEye;

  bool operator==(const AgentTask&) const = default;

  // The mascot's own task, which the central store always holds.
  static const AgentTask& tovik();
};
