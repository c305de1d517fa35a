/*
 * Defines the one-shot reactions with their list and text conversions, and makes the type usable
 * in a QVariant.
 */
#pragma once
// One-shot mascot reactions; the object of "tovik.triggerEmote".

#include <QMetaType>
#include <array>
#include <optional>
#include <string_view>

enum class BotEmote { love, surprised, proud, wink, yawn, happy, annoyed };

namespace BotEmotes {
// Written out by hand: a new reaction needs an entry here and a larger array size.
inline constexpr std::array<BotEmote, 7> allCases{BotEmote::love, BotEmote::surprised, BotEmote::proud,
                                                  BotEmote::wink, BotEmote::yawn,      BotEmote::happy,
                                                  BotEmote::annoyed};
std::string_view rawValue(BotEmote emote);
std::optional<BotEmote> fromRawValue(std::string_view text);
}  // namespace BotEmotes

Q_DECLARE_METATYPE(BotEmote)
