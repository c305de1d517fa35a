#pragma once
// The one way the program reads JSON text: exactly one JSON value, white
// space around it allowed, nothing else before or after it. Bridge frames,
// hook input, MCP lines, app-server lines, pairing packets, phone frames,
// invitations and the program's own files all go through here, so that a
// frame is malformed for one reader exactly when it is for all of them.
//
// nlohmann's reader takes a NUL byte for the end of its input, so "{}"
// followed by a NUL and anything at all would read as "{}". A NUL never
// stands in JSON text (inside a string it must be escaped), so a text that
// holds one is refused before it is read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace StrictJSON {

// False when the text cannot be one JSON value for a reason the reader
// would miss.
inline bool mayBeJSON(std::string_view text) { return text.find('\0') == std::string_view::npos; }

inline std::string_view textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Throws nlohmann::json::parse_error. `callback` is nlohmann's parser
// callback, for readers that watch the value being built.
template <class JSON = nlohmann::json>
JSON parse(std::string_view text, typename JSON::parser_callback_t callback = nullptr) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    throw nlohmann::json::parse_error::create(101, nul + 1, "syntax error: a NUL byte cannot stand in JSON text",
                                              nullptr);
  return JSON::parse(text.begin(), text.end(), std::move(callback));
}
inline nlohmann::json parse(std::span<const std::uint8_t> bytes) { return parse(textOf(bytes)); }

// Without exceptions: a discarded value when the text is not one JSON value.
inline nlohmann::json parseOrDiscarded(std::string_view text) {
  if (!mayBeJSON(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

// Feeds the value to a SAX handler; false when the text is not one JSON
// value (for a NUL byte the handler hears of no error).
template <class Handler>
bool parseInto(std::string_view text, Handler* handler) {
  return mayBeJSON(text) && nlohmann::json::sax_parse(text.begin(), text.end(), handler,
                                                      nlohmann::json::input_format_t::json, /*strict=*/true);
}

}  // namespace StrictJSON
