// The Windows command line split into its arguments, as every platform
// reads it.
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace quennix {
namespace {

using Tokens = std::vector<std::string>;

// Each row's line goes to commandLineTokens and the whole token list is compared; the line is
// printed on failure. A backslash is a plain character: in q a\"b c" the quote after it opens a
// section through the end, so the token is a\b c.
TEST(CommandLineTokens, QuotesOpenSectionsAndNothingEscapes) {
  const struct {
    // Literals are split, as in "\x01" "b", so that a hex escape does not take in the letter after
    // it.
    const char* line;
    // An empty quoted pair standing alone gives an empty argument, as in -o "", but one joined to
    // other text adds nothing: """"x gives x.
    Tokens tokens;
    // clang-format off
  } rows[] = {
      {"quennix.exe",                          {"quennix.exe"}},
      {"\"C:\\Program Files\\q.exe\" a.aifc",  {"C:\\Program Files\\q.exe", "a.aifc"}},
      {"q \"a b.aifc\"",                       {"q", "a b.aifc"}},
      {"q a\" \"b.aifc",                       {"q", "a b.aifc"}},
      {"q \"C:\\My Sounds\\\" x",              {"q", "C:\\My Sounds\\", "x"}},
      {"q \"C:\\My Sounds\\\"*.aifc",          {"q", "C:\\My Sounds\\*.aifc"}},
      {"q a\\\"b c\"",                         {"q", "a\\b c"}},
      {"q \"\"",                               {"q", ""}},
      {"q \"\" \"\"  x",                       {"q", "", "", "x"}},
      {"q \"\"\"\"x",                          {"q", "x"}},
      {"q -o \"\" in1 in2",                    {"q", "-o", "", "in1", "in2"}},
      {"q \"unclosed quote  ",                 {"q", "unclosed quote  "}},
      {"q\ta\x01" "b\x1F" "c \xC3\xA9",        {"q", "a", "b", "c", "\xC3\xA9"}},
      {"   ",                                  {}},
      {"",                                     {}},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(commandLineTokens(row.line), row.tokens) << row.line;
}

}  // namespace
}  // namespace quennix
