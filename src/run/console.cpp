/*
 * Buffers console text in a fixed array. Appends write out only when the array is full, lines and
 * flush() write out at once, and single operations write out only on an interactive console.
 */
#include "run/console.h"

#include <algorithm>

namespace quennix {
namespace {

void append(Console& console, std::string_view text) {
  while (!text.empty()) {
    // Writing out before copying lets a text longer than the buffer go out in buffer-sized pieces.
    if (console.used == console.buffer.size()) flush(console);
    std::size_t room = console.buffer.size() - console.used;
    std::size_t take = std::min(room, text.size());
    std::copy_n(text.data(), take, console.buffer.data() + console.used);
    console.used += take;
    text.remove_prefix(take);
  }
}

void endOperation(Console& console) {
  if (console.interactive) flush(console);
}

}  // namespace

void print(Console& console, std::string_view text) {
  append(console, text);
  endOperation(console);
}

void printLine(Console& console, std::string_view text) {
  append(console, text);
  append(console, "\r\n");
  flush(console);
}

void printLines(Console& console, std::string_view lines) {
  // With nothing buffered, a text too long for the buffer goes out in one write.
  if (console.used == 0 && lines.size() > console.buffer.size()) {
    console.failed = !console.stream.write(lines.data(), lines.size()) || console.failed;  // in one piece
    return;
  }
  append(console, lines);
  flush(console);
}

void flush(Console& console) {
  // The buffer is emptied even when the write fails, and failed stays true once set.
  if (console.used != 0) console.failed = !console.stream.write(console.buffer.data(), console.used) || console.failed;
  console.used = 0;
}

}  // namespace quennix
