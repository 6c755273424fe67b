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

#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quennix {

// Appends `bytes` as a JSON string, with its quotes; false where a byte of
// them is no UTF-8 (and was written as \udcXX).
bool appendJsonString(std::string& out, std::string_view bytes);

// Bytes put together before they go to a string: they are appended to it
// when the room is full and at flush(), so that the many small pieces of a
// record cost one append. Its members are inline, so that a piece whose
// length is known where it is put is copied without a call.
class JsonRoom {
 public:
  explicit JsonRoom(std::string& out) : out_(out) {}
  void put(char byte) {
    if (used_ == bytes_.size()) flush();
    bytes_[used_++] = byte;
  }
  void put(std::string_view bytes) {
    if (bytes.size() > bytes_.size() - used_) return putPastTheRoom(bytes);
    if (bytes.empty()) return;  // its data may be null, which memcpy may not be given
    std::memcpy(bytes_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // The decimal digits of `value`.
  void put(std::uint64_t value) {
    constexpr std::size_t kMostDigits = 20;
    if (bytes_.size() - used_ < kMostDigits) flush();
    char* at = bytes_.data() + used_;
    used_ += static_cast<std::size_t>(std::to_chars(at, at + kMostDigits, value).ptr - at);
  }
  void flush() {
    out_.append(bytes_.data(), used_);
    used_ = 0;
  }

 private:
  void putPastTheRoom(std::string_view bytes);

  std::string& out_;
  std::array<char, 512> bytes_;
  std::size_t used_ = 0;
};

// Puts the characters of `bytes` as a JSON string holds them, without its
// quotes; false where a byte of them is no UTF-8.
bool putJsonCharacters(JsonRoom& out, std::string_view bytes);

// One JSON object on one line, appended to `out` member by member in the
// order they are added, the whole line at finish() at the latest:
//   JsonLine line(out); line.number("file", 1); line.name("input", {"a.aifc"});
//   line.finish();  // out += {"file":1,"input":"a.aifc"} and a line feed
// Keys are literals of printable ASCII without blanks, quotes or
// backslashes, written as they stand.
class JsonLine {
 public:
  explicit JsonLine(std::string& out) : room_(out) { room_.put('{'); }
  template <std::size_t N>
  void text(const char (&key)[N], std::string_view bytes) {
    this->key(key);
    room_.put('"');
    putJsonCharacters(room_, bytes);
    room_.put('"');
  }
  // A name, given in pieces that follow one another and meet between
  // characters (after a separator, before the extension's dot): as text,
  // and where it is no UTF-8 also as "KEY_hex" with its bytes in
  // hexadecimal, for readers that turn the escapes into U+FFFD.
  template <std::size_t N>
  void name(const char (&key)[N], std::initializer_list<std::string_view> pieces) {
    this->key(key);
    if (putName(pieces)) return;
    this->key(key, "_hex");
    putHex(pieces);
  }
  template <std::size_t N>
  void number(const char (&key)[N], std::uint64_t value) {
    this->key(key);
    room_.put(value);
  }
  template <std::size_t N>
  void null(const char (&key)[N]) {
    this->key(key);
    room_.put(std::string_view("null"));
  }
  // A value already in JSON (an array, an object).
  template <std::size_t N>
  void json(const char (&key)[N], std::string_view value) {
    this->key(key);
    room_.put(value);
  }
  // Ends the object and its line; no member may be added after.
  void finish() {
    room_.put(std::string_view("}\n"));
    room_.flush();
  }

 private:
  // `,"key":` (no comma before the first member), the key followed by
  // `suffix`.
  template <std::size_t N>
  void key(const char (&key)[N], std::string_view suffix = {}) {
    static_assert(N > 1, "a key has a character");
    assert(keyIsPlain(key) && keyIsPlain(suffix));
    if (!first_) room_.put(',');
    first_ = false;
    room_.put('"');
    room_.put(std::string_view(key, N - 1));
    room_.put(suffix);
    room_.put(std::string_view("\":"));
  }
  static bool keyIsPlain(std::string_view key);
  // The name's string and whether it is UTF-8; its hexadecimal string.
  bool putName(std::initializer_list<std::string_view> pieces);
  void putHex(std::initializer_list<std::string_view> pieces);

  JsonRoom room_;
  bool first_ = true;
};

}  // namespace quennix
