/*
 * Supplies the mascot's own task, an idle integration without steps, as one constant built on
 * first use and shared by callers.
 */
#include "AgentTask.h"

const AgentTask& AgentTask::tovik() {
  static const AgentTask task{
      .id = QStringLiteral("tovik"),
      .name = QStringLiteral("Tovik"),
      .color = QStringLiteral("#F5F6F8"),
      .state = BotState::idle,
      .stepIndex = 0,
      .steps = {},
      .isIntegration = true,
      .emote = std::nullopt,
      .miniEye = std::nullopt,
  };
  return task;
}
