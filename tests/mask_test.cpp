// The parts of a mask and the byte-wise wildcard match, which every platform
// shares.
#include "listing/mask.h"

#include <gtest/gtest.h>

namespace quennix {
namespace {

// Each row gives a mask, the bytes counted as separators, and the expected split: the directory
// holds everything up to and including the last separator, and the pattern holds the rest. So
// "/a/b/c.aifc" under "/" splits into "/a/b/" and "c.aifc". Under "/" alone a backslash is a name
// byte, so "a\\b.aifc" stays whole as the pattern. A mask ending in a separator, such as
// "folder/", leaves an empty pattern.
TEST(Mask, SplitsAtTheLastSeparator) {
  const struct {
    const char* mask;
    const char* separators;
    const char* directory;
    const char* pattern;
    // clang-format off
  } rows[] = {
      {"*.aifc",              "/",     "",                 "*.aifc"},
      {"in/*.aifc",           "/",     "in/",              "*.aifc"},
      {"/a/b/c.aifc",         "/",     "/a/b/",            "c.aifc"},
      {"a\\b.aifc",           "/",     "",                 "a\\b.aifc"},
      {"sub\\*.aifc",         "\\/:",  "sub\\",            "*.aifc"},
      {"sub/*.aifc",          "\\/:",  "sub/",             "*.aifc"},
      {"D:*.aifc",            "\\/:",  "D:",               "*.aifc"},
      {"\\\\host\\share\\*",  "\\/:",  "\\\\host\\share\\", "*"},
      {"folder/",             "/",     "folder/",          ""},
  };
  // clang-format on
  for (const auto& row : rows) {
    MaskParts parts = splitMask(row.mask, row.separators);
    // Streaming the mask into each expectation names the failing row, since the loop would
    // otherwise report only the values.
    EXPECT_EQ(parts.directory, row.directory) << row.mask;
    EXPECT_EQ(parts.pattern, row.pattern) << row.mask;
  }
}

// A trailing separator is dropped from plain folders such as "out/" or "\\\\h\\s\\". A lone "/",
// an empty string, and "D:" or "D:\\" under the drive-aware set come back unchanged. Under "/"
// alone the ":" is an ordinary name byte, so "a:/" loses its slash and becomes "a:".
TEST(Mask, AFolderLosesItsFinalSeparatorOnlyWhereTheRestNamesIt) {
  const struct {
    const char* folder;
    const char* separators;
    const char* plain;
    // clang-format off
  } rows[] = {
      {"out/",        "/",    "out"},
      {"a/b/",        "/",    "a/b"},
      {"out",         "/",    "out"},
      {"/",           "/",    "/"},
      {"",            "/",    ""},
      {"sub\\",       "\\/:", "sub"},
      {"D:\\",        "\\/:", "D:\\"},
      {"D:",          "\\/:", "D:"},
      {"\\\\h\\s\\",  "\\/:", "\\\\h\\s"},
      {"a:/",         "/",    "a:"},      // no drives where ":" is a name byte
      {"x/a:/",       "/",    "x/a:"},
      {":/",          "/",    ":"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(withoutFinalSeparator(row.folder, row.separators), row.plain) << row.folder;
}

// The byte added is the first one in the separator set: "out" becomes "out/" under "/" but "out\\"
// under "\\/:". A folder already ending in any separator of the set ("out/", "D:") and an empty
// folder come back unchanged.
TEST(Mask, AFolderGainsTheSystemsSeparatorUnlessItEndsInOne) {
  const struct {
    const char* folder;
    const char* separators;
    const char* ended;
    // clang-format off
  } rows[] = {
      {"out",   "/",    "out/"},
      {"out/",  "/",    "out/"},
      {"",      "/",    ""},
      {"out",   "\\/:", "out\\"},
      {"out/",  "\\/:", "out/"},
      {"D:",    "\\/:", "D:"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(withFinalSeparator(row.folder, row.separators), row.ended) << row.folder;
}

TEST(Mask, WildcardsMatchBytes) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
    // clang-format off
  } rows[] = {
      {"*.aifc",   "a.aifc",    true},
      {"*.aifc",   ".aifc",     true},
      {"*.aifc",   "a.aifcx",   false},
      {"*.AIFC",   "a.aifc",    false},
      {"a?.aifc",  "a1.aifc",   true},
      {"a?.aifc",  "a.aifc",    false},
      {"?",        "\xC3\xA9",  false},  // one byte, not one character
      {"??",       "\xC3\xA9",  true},
      {"[ab]",     "a",         false},
      {"[ab]",     "[ab]",      true},
      {"**a*?*",   "xay",       true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"",         "",          true},
      {"*",        "*.aifc",    true},     // a name's own "*" is a byte
      {"*",        "a*b.aifc",  true},
      {"a*",       "a*b.aifc",  true},
      {"x*",       "x*.aifc",   true},
      {"*b.aifc",  "a*b.aifc",  true},
      {"a?b.aifc", "a*b.aifc",  true},
      {"a*b.aifc", "axb.aifc",  true},
      {"?.aifc",   "*.aifc",    true},
      {"*.aifc",   "*.aiff",    false},
  };
  // clang-format on
  for (const auto& row : rows)
    EXPECT_EQ(matchesPattern(row.pattern, row.name), row.matches) << row.pattern << " " << row.name;
}

}  // namespace
}  // namespace quennix
