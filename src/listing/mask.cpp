/*
 * Splits a file mask into its directory part and its pattern, drops or adds a folder's final
 * separator, and matches a name against a pattern's "*" and "?" wildcards byte by byte.
 */
#include "listing/mask.h"

namespace quennix {

MaskParts splitMask(std::string_view mask, std::string_view separators) {
  std::size_t last = mask.find_last_of(separators);
  // With no separator in the mask, the whole mask is the pattern and the directory part is empty.
  if (last == std::string_view::npos) return MaskParts{{}, mask};
  return MaskParts{mask.substr(0, last + 1), mask.substr(last + 1)};
}

std::string_view withoutFinalSeparator(std::string_view folder, std::string_view separators) {
  // A folder of fewer than two bytes, such as "/", keeps its separator.
  if (folder.size() < 2 || separators.find(folder.back()) == std::string_view::npos) return folder;
  bool drives = separators.find(':') != std::string_view::npos;
  // Where ":" is a separator, "D:" and "D:\" keep their last byte, since trimming would name
  // another folder or none.
  if (drives && (folder.back() == ':' || folder[folder.size() - 2] == ':')) return folder;
  return folder.substr(0, folder.size() - 1);
}

std::string withFinalSeparator(std::string_view folder, std::string_view separators) {
  std::string ended(folder);
  if (!ended.empty() && separators.find(ended.back()) == std::string_view::npos) ended += separators.front();
  return ended;
}

bool hasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool matchesPattern(std::string_view pattern, std::string_view name) {
  // Greedy match that backtracks only to the last star: linear in practice,
  // never exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    // A pattern's "*" is a wildcard even where the name holds a "*".
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more byte of the name and matching resumes
      // just after it: "a*c" on "abxc" retries 'c' at n=2, then n=3, where it matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the pattern's end match the empty run, so "a*" matches "a"; any other byte left
  // over means the name ran out first.
  return p == pattern.size();
}

}  // namespace quennix
