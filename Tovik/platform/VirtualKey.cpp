/*
 * Translates keys and modifiers between numbering systems, with the position code as the hub. One
 * table links it to evdev numbers and Qt key values, a second to X11 keysyms, and a key without a
 * row gives nullopt. Key events are looked up by scan code or by Qt key, depending on the
 * platform. Modifier flags are converted bit by bit, without the tables.
 */
#include "VirtualKey.h"

#include <QGuiApplication>

namespace VirtualKey {
namespace {

// Searches stop at the first match, so a code, evdev number or Qt key repeated in a later row
// would never be found there.
struct Row {
  uint16_t code;
  uint32_t evdev;
  int qtKey;
};

// One row per key: its position code, its evdev number, its Qt key value.
constexpr Row rows[] = {
    {0, 30, Qt::Key_A},          {1, 31, Qt::Key_S},         {2, 32, Qt::Key_D},          {3, 33, Qt::Key_F},
    {4, 35, Qt::Key_H},          {5, 34, Qt::Key_G},         {6, 44, Qt::Key_Z},          {7, 45, Qt::Key_X},
    {8, 46, Qt::Key_C},          {9, 47, Qt::Key_V},         {11, 48, Qt::Key_B},         {12, 16, Qt::Key_Q},
    {13, 17, Qt::Key_W},         {14, 18, Qt::Key_E},        {15, 19, Qt::Key_R},         {16, 21, Qt::Key_Y},
    {17, 20, Qt::Key_T},         {18, 2, Qt::Key_1},         {19, 3, Qt::Key_2},          {20, 4, Qt::Key_3},
    {21, 5, Qt::Key_4},          {22, 7, Qt::Key_6},         {23, 6, Qt::Key_5},          {24, 13, Qt::Key_Equal},
    {25, 10, Qt::Key_9},         {26, 8, Qt::Key_7},         {27, 12, Qt::Key_Minus},     {28, 9, Qt::Key_8},
    {29, 11, Qt::Key_0},         {30, 27, Qt::Key_BracketRight}, {31, 24, Qt::Key_O},     {32, 22, Qt::Key_U},
    {33, 26, Qt::Key_BracketLeft}, {34, 23, Qt::Key_I},      {35, 25, Qt::Key_P},         {36, 28, Qt::Key_Return},
    {37, 38, Qt::Key_L},         {38, 36, Qt::Key_J},        {39, 40, Qt::Key_Apostrophe}, {40, 37, Qt::Key_K},
    {41, 39, Qt::Key_Semicolon}, {42, 43, Qt::Key_Backslash}, {43, 51, Qt::Key_Comma},    {44, 53, Qt::Key_Slash},
    {45, 49, Qt::Key_N},         {46, 50, Qt::Key_M},        {47, 52, Qt::Key_Period},    {48, 15, Qt::Key_Tab},
    {49, 57, Qt::Key_Space},     {50, 41, Qt::Key_QuoteLeft}, {51, 14, Qt::Key_Backspace}, {53, 1, Qt::Key_Escape},
    {96, 63, Qt::Key_F5},        {97, 64, Qt::Key_F6},       {98, 65, Qt::Key_F7},        {99, 61, Qt::Key_F3},
    {100, 66, Qt::Key_F8},       {101, 67, Qt::Key_F9},      {103, 87, Qt::Key_F11},      {109, 68, Qt::Key_F10},
    {111, 88, Qt::Key_F12},      {115, 102, Qt::Key_Home},   {116, 104, Qt::Key_PageUp},  {117, 111, Qt::Key_Delete},
    {118, 62, Qt::Key_F4},       {119, 107, Qt::Key_End},    {120, 60, Qt::Key_F2},       {121, 109, Qt::Key_PageDown},
    {122, 59, Qt::Key_F1},       {123, 105, Qt::Key_Left},   {124, 106, Qt::Key_Right},   {125, 108, Qt::Key_Down},
    {126, 103, Qt::Key_Up},
};

// The keys found by symbol: XF86AudioRaiseVolume, XF86AudioLowerVolume,
// XF86AudioMute, XF86MonBrightnessUp, XF86MonBrightnessDown.
struct SymbolRow {
  uint16_t code;
  uint32_t keysym;
};
constexpr SymbolRow symbolRows[] = {
    {volumeUp, 0x1008FF13}, {volumeDown, 0x1008FF11}, {mute, 0x1008FF12},
    {brightnessUp, 0x1008FF02}, {brightnessDown, 0x1008FF03},
};

// The pointer leads into a constant table and stays valid. Callers test it rather than the code,
// since position code 0 is a real key.
template <typename Match>
const Row* findRow(Match match) {
  for (const Row& r : rows)
    if (match(r)) return &r;
  return nullptr;
}

// Modifier bits of an X11 event's state. Mod1 and Mod4 are taken as Alt and Super, which is the
// usual mapping but one the X server can change.
constexpr uint16_t x11Shift = 1, x11Lock = 2, x11Control = 4, x11Mod1 = 8, x11Mod4 = 64;

}  // namespace

// Evdev 30 gives 0, the code of the A key, so test whether the result is present, not whether it
// is nonzero.
std::optional<uint16_t> fromEvdev(uint32_t evdevCode) {
  if (const Row* r = findRow([&](const Row& row) { return row.evdev == evdevCode; })) return r->code;
  return std::nullopt;
}

std::optional<uint32_t> toEvdev(uint16_t keyCode) {
  if (const Row* r = findRow([&](const Row& row) { return row.code == keyCode; })) return r->evdev;
  return std::nullopt;
}

// Looks only in symbolRows; keys listed in `rows` alone have no keysym here.
std::optional<uint32_t> keysym(uint16_t keyCode) {
  for (const SymbolRow& r : symbolRows)
    if (r.code == keyCode) return r.keysym;
  return std::nullopt;
}

std::optional<uint16_t> fromKeysym(uint32_t sym) {
  for (const SymbolRow& r : symbolRows)
    if (r.keysym == sym) return r.code;
  return std::nullopt;
}

// A Qt key value follows the symbol typed, not the place of the key, so the result depends on the
// layout, and a symbol such as an exclamation mark has no row.
std::optional<uint16_t> fromQtKey(int qtKey) {
  if (const Row* r = findRow([&](const Row& row) { return row.qtKey == qtKey; })) return r->code;
  return std::nullopt;
}

// Under X11 the physical place decides: scan code 38 becomes evdev 30 and then position code 0,
// whatever letter the layout puts there. A scan code of 8 or less, such as the 0 of an event made
// without one, would wrap round in the unsigned subtraction, so it takes the Qt key instead. An
// X11 scan code without a row gives nullopt and does not fall back to the Qt key.
std::optional<uint16_t> fromKeyEvent(const QKeyEvent& event) {
  // On X11 the scan code is the X key code: evdev plus 8.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && event.nativeScanCode() > 8)
    return fromEvdev(event.nativeScanCode() - 8);
  return fromQtKey(event.key());
}

// Qt's modifiers have no Caps Lock bit, so capsLockFlag is never set here, unlike in
// flagsFromX11State.
uint64_t flagsFromQt(Qt::KeyboardModifiers modifiers) {
  uint64_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= shiftFlag;
  if (modifiers & Qt::ControlModifier) flags |= controlFlag;
  if (modifiers & Qt::AltModifier) flags |= optionFlag;
  if (modifiers & Qt::MetaModifier) flags |= commandFlag;
  return flags;
}

// Other bits are dropped: state 80, which is 16 + 64, gives commandFlag alone.
uint64_t flagsFromX11State(uint16_t state) {
  uint64_t flags = 0;
  if (state & x11Shift) flags |= shiftFlag;
  if (state & x11Lock) flags |= capsLockFlag;
  if (state & x11Control) flags |= controlFlag;
  if (state & x11Mod1) flags |= optionFlag;
  if (state & x11Mod4) flags |= commandFlag;
  return flags;
}

// Not a full inverse of flagsFromX11State, as Caps Lock is left out: state 3 (Shift and Lock)
// comes back as 1.
uint16_t x11StateFromFlags(uint64_t flags) {
  uint16_t state = 0;
  if (flags & shiftFlag) state |= x11Shift;
  if (flags & controlFlag) state |= x11Control;
  if (flags & optionFlag) state |= x11Mod1;
  if (flags & commandFlag) state |= x11Mod4;
  return state;
}

}  // namespace VirtualKey
