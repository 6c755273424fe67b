#include "run/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_platform.h"

namespace quennix {
namespace {

// That an interactive console passes every write operation on at once is
// checked with the batch's own operations (batch_test.cpp).
TEST(Console, RedirectedTextGoesOutInFullBuffersAtLineEndsAndAtFlush) {
  memory::MemoryConsole stream;
  Console console(stream);
  print(console, "[1/1] a.aifc ");
  print(console, "(64.1kbps, 44.1kHz, 2ch)...");
  EXPECT_TRUE(stream.writes.empty()) << "a line not yet ended is held back";
  printLine(console, "done");
  EXPECT_EQ(stream.writes, std::vector<std::string>{"[1/1] a.aifc (64.1kbps, 44.1kHz, 2ch)...done\r\n"})
      << "an ended line goes out, so that an interruption cannot lose it";
  print(console, std::string(200, 'x'));
  ASSERT_EQ(stream.writes.size(), 2u);
  EXPECT_EQ(stream.writes[1], std::string(128, 'x'));  // a full buffer
  flush(console);
  ASSERT_EQ(stream.writes.size(), 3u);
  EXPECT_EQ(stream.writes[2], std::string(72, 'x'));
  flush(console);
  EXPECT_EQ(stream.writes.size(), 3u) << "an empty buffer writes nothing";
}

}  // namespace
}  // namespace quennix
