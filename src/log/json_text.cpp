#include "log/json_text.h"

#include <algorithm>
#include <cassert>
#include <charconv>

namespace quennix {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or
// 0 where none begins there.
std::size_t sequenceLength(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the bounds of the second byte, narrowed for
  unsigned char high = 0xBF;  // overlong forms, surrogates and U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

void appendEscape(std::string& out, unsigned value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

// The characters of a JSON string for `bytes`, without its quotes; false
// where a byte of them is no UTF-8.
bool appendJsonCharacters(std::string& out, std::string_view bytes) {
  bool utf8 = true;
  while (!bytes.empty()) {
    // A run of printable ASCII other than the quote and the backslash goes as it stands.
    std::size_t plain = 0;
    while (plain < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[plain]);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
      ++plain;
    }
    out.append(bytes.substr(0, plain));
    bytes.remove_prefix(plain);
    if (bytes.empty()) break;
    auto byte = static_cast<unsigned char>(bytes[0]);
    std::size_t length = sequenceLength(bytes);
    if (length == 0) {
      appendEscape(out, 0xDC00 + byte);
      utf8 = false;
      length = 1;
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20) {
      switch (byte) {
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          appendEscape(out, byte);
          break;
      }
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return utf8;
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  bool utf8 = appendJsonCharacters(out, bytes);
  out += '"';
  return utf8;
}

std::string hexOf(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  return hex;
}

JsonLine::JsonLine(std::string& out) : out_(out) { out_ += '{'; }

void JsonLine::key(std::string_view key) {
  assert(std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '\\'; }));
  if (!first_) out_ += ',';
  first_ = false;
  out_ += '"';
  out_ += key;
  out_ += "\":";
}

void JsonLine::text(std::string_view key, std::string_view bytes) {
  this->key(key);
  appendJsonString(out_, bytes);
}

void JsonLine::name(std::string_view key, std::initializer_list<std::string_view> pieces) {
  this->key(key);
  // Each byte that is no UTF-8 is escaped alone, so a name written in
  // pieces is the name written whole, wherever the pieces meet.
  bool utf8 = true;
  out_ += '"';
  for (std::string_view piece : pieces) utf8 = appendJsonCharacters(out_, piece) && utf8;
  out_ += '"';
  if (utf8) return;
  std::string hexKey(key);
  hexKey += "_hex";
  this->key(hexKey);
  out_ += '"';
  for (std::string_view piece : pieces) out_ += hexOf(piece);
  out_ += '"';
}

void JsonLine::number(std::string_view key, std::uint64_t value) {
  this->key(key);
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void JsonLine::null(std::string_view key) {
  this->key(key);
  out_ += "null";
}

void JsonLine::json(std::string_view key, std::string_view value) {
  this->key(key);
  out_ += value;
}

void JsonLine::finish() { out_ += "}\n"; }

}  // namespace quennix
