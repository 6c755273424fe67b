// The pieces of a JSON Lines record: strings made of any bytes, and one
// compact object per line.
//
// A string is written from bytes: each well-formed UTF-8 sequence as it
// stands (no overlong form, no surrogate, nothing past U+10FFFF), '"' and
// '\' escaped, a control byte below 0x20 as \b \t \n \f \r or \u00XX; each
// byte that begins no well-formed sequence as \udc80 to \udcff (U+DC00 plus
// the byte), which a reader with Python's "surrogateescape" turns back into
// that byte. So every name comes back byte for byte.
//   "a.aifc"          -> "a.aifc"
//   "caf\xC3\xA9"     -> "caf\xC3\xA9" (é as it stands)
//   "caf\xE9"         -> "caf\udce9"
//   "\xE2\x82" "A"    -> "\udce2\udc82A" (a sequence cut short)
//   "a\"b\\c\n"       -> "a\"b\\c\n" escaped: a\"b\\c\n
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quennix {

// Appends `bytes` as a JSON string, with its quotes; false where a byte of
// them is no UTF-8 (and was written as \udcXX).
bool appendJsonString(std::string& out, std::string_view bytes);

// `bytes` as lower-case hexadecimal, two digits each: "\xE9a" -> "e961".
std::string hexOf(std::string_view bytes);

// One JSON object on one line, appended to `out` member by member in the
// order they are added:
//   JsonLine line(out); line.number("file", 1); line.name("input", {"a.aifc"});
//   line.finish();  // out += {"file":1,"input":"a.aifc"} and a line feed
// Keys are printable ASCII without blanks, quotes or backslashes, written
// as they stand.
class JsonLine {
 public:
  explicit JsonLine(std::string& out);
  void text(std::string_view key, std::string_view bytes);
  // A name, given in pieces that follow one another: as text, and where it
  // is no UTF-8 also as "KEY_hex" with its bytes in hexadecimal, for
  // readers that turn the escapes into U+FFFD.
  void name(std::string_view key, std::initializer_list<std::string_view> pieces);
  void number(std::string_view key, std::uint64_t value);
  void null(std::string_view key);
  // A value already in JSON (an array, an object).
  void json(std::string_view key, std::string_view value);
  // Ends the object and its line; no member may be added after.
  void finish();

 private:
  void key(std::string_view key);
  std::string& out_;
  bool first_ = true;
};

}  // namespace quennix
