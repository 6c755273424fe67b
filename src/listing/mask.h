// The parts of a file mask and the byte-wise wildcard match of its last one.
//
// A mask is a directory part (everything up to and including its last
// separator) and a pattern. In the pattern "*" matches any run of bytes, the
// empty one included, and "?" exactly one byte, wherever they stand; every
// other byte stands for itself, "[", "]" and backslash included, and case
// matters. A name's own "*" or "?" is a byte like any other.
//   splitMask("in/*.aifc", "/")    -> {"in/", "*.aifc"}
//   splitMask("D:*.aifc", "\\/:")  -> {"D:", "*.aifc"}
//   matchesPattern("a?.aifc", "a1.aifc") -> true; ("*.AIFC", "x.aifc") -> false
//   matchesPattern("*", "*.aifc") -> true; ("a*", "a*b.aifc") -> true
#pragma once

#include <string>
#include <string_view>

namespace quennix {

struct MaskParts {
  std::string_view directory;  // "" or ending in a separator
  std::string_view pattern;
};

MaskParts splitMask(std::string_view mask, std::string_view separators);

// A folder part without the separator at its end, unless what is left
// would name another folder or none; a drive ("D:") exists only where ":"
// is a separator (Windows):
//   "out/" -> "out"   "a/b/" -> "a/b"   "/" -> "/"   "D:\" -> "D:\"   "D:" -> "D:"
//   on Linux: "a:/" -> "a:"   "x/a:/" -> "x/a:"
std::string_view withoutFinalSeparator(std::string_view folder, std::string_view separators);

// A folder with a separator at its end (the first of `separators`) unless it
// ends in one already: "out" -> "out/", "out/" -> "out/", "D:" -> "D:".
std::string withFinalSeparator(std::string_view folder, std::string_view separators);

bool hasWildcards(std::string_view pattern);
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace quennix
