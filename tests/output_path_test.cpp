// Where an output goes: its name and its pieces.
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

TEST(OutputPathPiecesFor, PlacesTheNameInTheOutputFolderOrBesideItsInput) {
  const struct {
    ListedFile entry;
    bool beside;
    const char* placedFolder;
    const char* folder;
    const char* name;
    // clang-format off
  } rows[] = {
      {{"sounds/", "sfx/", "boom.aifc"},   false, "",     "sfx/",        "boom.fda"},
      {{"sounds/", "sfx/", "boom.aifc"},   false, "out/", "out/sfx/",    "boom.fda"},
      {{"sounds/", "sfx/", "boom.aifc"},   true,  "out/", "sounds/sfx/", "boom.fda"},
      {{"",        "",     "take.1.aifc"}, false, "",     "",            "take.1.fda"},
      {{"/abs/",   "",     "song"},        true,  "",     "/abs/",       "song.fda"},
  };
  // clang-format on
  for (const auto& row : rows) {
    OutputPathPieces pieces = outputPathPiecesFor(row.entry, row.beside, row.placedFolder);
    std::string whole = std::string(pieces.placed) + std::string(pieces.below);
    EXPECT_EQ(whole, row.folder) << row.entry.name;
    EXPECT_EQ(std::string(pieces.stem) + std::string(pieces.extension), row.name) << row.entry.name;
    OutputPath path = pieces.path();
    EXPECT_EQ(path.folder, row.folder) << row.entry.name;
    EXPECT_EQ(path.name, row.name) << row.entry.name;
  }
}

}  // namespace
}  // namespace quennix
