#pragma once
// Splits the MCP input stream into lines. Lines longer than the limit are
// dropped up to their line feed, with one overflow report each; empty lines
// are skipped; at the end of input, bytes after the last line feed are the
// last line.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CodexMCPLineReader {
 public:
  static constexpr size_t maxLineBytes = 1'048'576;

  using LineHandler = std::function<void(std::string_view line)>;
  using OverflowHandler = std::function<void()>;

  CodexMCPLineReader(LineHandler onLine, OverflowHandler onOverflow)
      : onLine_(std::move(onLine)), onOverflow_(std::move(onOverflow)) {}

  void feed(std::string_view chunk);
  // The input ended: a last line without its line feed is handled now.
  void finish();

 private:
  LineHandler onLine_;
  OverflowHandler onOverflow_;
  std::string pending_;
  bool discarding_ = false;

  void endLine();
};
