// Raw values of the island's enumerations: the texts are part of stored and
// posted data, so each table lists them once, in case order.

#include <algorithm>

#include "BotEmote.h"
#include "BotState.h"
#include "IslandMode.h"
#include "IslandView.h"

namespace {

// The enum's number is the index, so its cases must count up from 0 without gaps and value must be
// one of them.
template <typename Enum, size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, Enum value) {
  return names[static_cast<size_t>(value)];
}

// The position of the text is the position of the case: "nowPlaying" is found at 10 and gives
// cases[10]. Both arrays share N, so tables of different lengths do not compile.
template <typename Enum, size_t N>
std::optional<Enum> find(const std::array<std::string_view, N>& names, const std::array<Enum, N>& cases,
                         std::string_view text) {
  auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) return std::nullopt;
  return cases[static_cast<size_t>(it - names.begin())];
}

constexpr std::array<std::string_view, 3> modeNames{"hidden", "compact", "expanded"};
// Must follow the order of IslandView exactly, as a text out of place gives two pages each other's
// names. The compiler does not notice a text left out: the last entry would just be empty.
constexpr std::array<std::string_view, 17> viewNames{
    "overview", "empty",      "confused", "upload",    "uploading",    "choose", "mail",      "note",   "settings",
    "greeting", "nowPlaying", "upNext",   "clipboard", "teleprompter", "agents", "attention", "update",
};
constexpr std::array<std::string_view, 10> stateNames{"idle",     "working", "thinking", "searching", "approval",
                                                      "question", "error",   "finished", "sleeping",  "dizzy"};
constexpr std::array<std::string_view, 7> emoteNames{"love", "surprised", "proud", "wink", "yawn", "happy", "annoyed"};

}  // namespace

std::string_view IslandModes::rawValue(IslandMode mode) { return lookup(modeNames, mode); }
std::optional<IslandMode> IslandModes::fromRawValue(std::string_view text) { return find(modeNames, allCases, text); }

std::string_view IslandViews::rawValue(IslandView view) { return lookup(viewNames, view); }
// allCases is looked up in the scope of IslandViews, which is how the same short name serves each
// enumeration here.
std::optional<IslandView> IslandViews::fromRawValue(std::string_view text) { return find(viewNames, allCases, text); }

bool IslandViews::isHome(IslandView view) {
  return view == IslandView::overview || view == IslandView::empty || view == IslandView::nowPlaying ||
         view == IslandView::upNext;
}

// A page added to the enumeration answers false until it is listed here.
bool IslandViews::staysOpenWithoutPointer(IslandView view) {
  return view == IslandView::mail || view == IslandView::teleprompter || view == IslandView::attention;
}

std::string_view BotStates::rawValue(BotState state) { return lookup(stateNames, state); }
std::optional<BotState> BotStates::fromRawValue(std::string_view text) { return find(stateNames, allCases, text); }

std::string_view BotEmotes::rawValue(BotEmote emote) { return lookup(emoteNames, emote); }
std::optional<BotEmote> BotEmotes::fromRawValue(std::string_view text) { return find(emoteNames, allCases, text); }
