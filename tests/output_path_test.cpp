// Where an output goes: its name.
#include "output/output_path.h"

#include <gtest/gtest.h>

namespace quennix {
namespace {

TEST(OutputNameFor, ReplacesTheLastExtension) {
  // A found name holds no folder separator; a backslash or a colon is a
  // byte of the name like any other.
  const struct {
    const char* input;
    const char* output;
    // clang-format off
  } rows[] = {
      {"song.aifc",     "song.fda"},
      {"Song.AIFC",     "Song.fda"},
      {"take.1.aifc",   "take.1.fda"},
      {"song",          "song.fda"},
      {".aifc",         ".fda"},
      {"take.fda",      "take.fda"},
      {"dir.old\\song",  "dir.fda"},
      {"D:x.y:z",       "D:x.fda"},
      {"\xD0\xB7.aifc",  "\xD0\xB7.fda"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(outputNameFor(row.input), row.output) << row.input;
}

}  // namespace
}  // namespace quennix
