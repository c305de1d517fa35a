#pragma once
// Turn ids as Codex makes them (UUIDv7), ordered by their time.

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string turnAt(uint64_t milliseconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-000000000000",
                static_cast<unsigned long long>((milliseconds >> 16) & 0xFFFFFFFF),
                static_cast<unsigned long long>(milliseconds & 0xFFFF));
  return text;
}
