#pragma once
// Key codes and modifier flags as the island's keys and the stored hot key
// name them: positional key codes of a US keyboard (the key at the place of
// "N" is 45 on every layout) and modifier flags in which shift, control,
// option and command are single bits. The desktop's own codes are mapped on
// the way in: X11 key codes by position (evdev numbering), Qt key values
// where a platform gives no position (the headless one).
//
// Command is the Super (Windows) key, option is Alt.

#include <QKeyEvent>
#include <cstdint>
#include <optional>

namespace VirtualKey {

inline constexpr uint16_t escape = 53;
inline constexpr uint16_t space = 49;
inline constexpr uint16_t digit1 = 18;
inline constexpr uint16_t digit2 = 19;
inline constexpr uint16_t digit3 = 20;
inline constexpr uint16_t digit4 = 21;
inline constexpr uint16_t leftArrow = 123;
inline constexpr uint16_t rightArrow = 124;
inline constexpr uint16_t letterH = 4;
inline constexpr uint16_t letterN = 45;

// Volume and brightness keys have no place on a US keyboard: they are found
// by the symbol (X keysym) the server's keyboard map gives them.
inline constexpr uint16_t volumeUp = 72;
inline constexpr uint16_t volumeDown = 73;
inline constexpr uint16_t mute = 74;
inline constexpr uint16_t brightnessUp = 144;
inline constexpr uint16_t brightnessDown = 145;

// Modifier flags.
inline constexpr uint64_t capsLockFlag = 0x10000;
inline constexpr uint64_t shiftFlag = 0x20000;
inline constexpr uint64_t controlFlag = 0x40000;
inline constexpr uint64_t optionFlag = 0x80000;
inline constexpr uint64_t commandFlag = 0x100000;
// Shift, control, option and command: what a hot key compares.
inline constexpr uint64_t hotKeyFlagsMask = 0x1E0000;
// Control, option and command: held, they keep a key from the island.
inline constexpr uint64_t commandKeysMask = 0x1C0000;

// The code of the key at an evdev position (X11 key code minus 8).
std::optional<uint16_t> fromEvdev(uint32_t evdevCode);
// The evdev position of a code.
std::optional<uint32_t> toEvdev(uint16_t keyCode);
// The X keysym of a key found by its symbol; none for keys found by place.
std::optional<uint32_t> keysym(uint16_t keyCode);
// The code of such a key.
std::optional<uint16_t> fromKeysym(uint32_t keysym);
// The code of a Qt key value; for platforms that report no key position.
std::optional<uint16_t> fromQtKey(int qtKey);

// The code of a key event: its X11 position when the platform reports one,
// else its Qt key value.
std::optional<uint16_t> fromKeyEvent(const QKeyEvent& event);

uint64_t flagsFromQt(Qt::KeyboardModifiers modifiers);
// X11 modifier state: Shift, Lock, Control, Mod1 (Alt) and Mod4 (Super).
uint64_t flagsFromX11State(uint16_t state);
// The X11 modifier state of the shift, control, option and command flags.
uint16_t x11StateFromFlags(uint64_t flags);

}  // namespace VirtualKey
