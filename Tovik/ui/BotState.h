#pragma once
// The state of an agent task and of a mascot; the key of the mascot's state
// table. The raw names are defined with the island's vocabulary.

#include <QMetaType>
#include <array>
#include <optional>
#include <string_view>

enum class BotState { idle, working, thinking, searching, approval, question, error, finished, sleeping, dizzy };

namespace BotStates {
inline constexpr std::array<BotState, 10> allCases{
    BotState::idle,     BotState::working, BotState::thinking, BotState::searching, BotState::approval,
    BotState::question, BotState::error,   BotState::finished, BotState::sleeping,  BotState::dizzy,
};
std::string_view rawValue(BotState state);
std::optional<BotState> fromRawValue(std::string_view text);
}  // namespace BotStates

Q_DECLARE_METATYPE(BotState)
