// The console: all text goes to standard output through a 128-byte buffer.
// On an interactive console every write operation ends with the buffer
// written out, so a file's prefix and summary show while it converts;
// redirected to a file or a pipe, the buffer goes out when full, at the end
// of each line and at flush(), so the text arrives whole and in order, and
// every line that has ended stands in the file or pipe even when a signal
// or Ctrl+C ends the program. A write that fails stops nothing; `failed`
// tells that one did.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/console_stream.h"

namespace quennix {

struct Console {
  explicit Console(ConsoleStream& output) : stream(output), interactive(output.interactive()) {}
  ConsoleStream& stream;
  bool interactive;
  std::array<char, 128> buffer{};
  std::size_t used = 0;
  bool failed = false;  // some text could not be written
};

void print(Console& console, std::string_view text);        // one write operation
void printLine(Console& console, std::string_view text);    // text and CR LF, one operation, written out
void printLines(Console& console, std::string_view lines);  // whole lines with their CR LF, written out
void flush(Console& console);

}  // namespace quennix
