#include "log/json_text.h"

#include <algorithm>
#include <array>

namespace quennix {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The bytes a JSON string holds as they stand: printable ASCII but the
// quote and the backslash.
constexpr std::array<bool, 256> kGoesAsItStands = [] {
  std::array<bool, 256> table{};
  for (unsigned byte = 0x20; byte < 0x80; ++byte) table[byte] = byte != '"' && byte != '\\';
  return table;
}();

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

void putEscape(JsonRoom& out, unsigned value) {
  out.put("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.put(kHexDigits[(value >> shift) & 0xF]);
}

// `bytes` as lower-case hexadecimal, two digits each: "\xE9a" -> "e961".
void putHexDigits(JsonRoom& out, std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out.put(kHexDigits[byte >> 4]);
    out.put(kHexDigits[byte & 0xF]);
  }
}

}  // namespace

bool putJsonCharacters(JsonRoom& out, std::string_view bytes) {
  bool utf8 = true;
  while (!bytes.empty()) {
    // A run of printable ASCII other than the quote and the backslash goes as it stands.
    std::size_t plain = 0;
    while (plain < bytes.size() && kGoesAsItStands[static_cast<unsigned char>(bytes[plain])]) ++plain;
    out.put(bytes.substr(0, plain));
    bytes.remove_prefix(plain);
    if (bytes.empty()) break;
    auto byte = static_cast<unsigned char>(bytes[0]);
    std::size_t length = sequenceLength(bytes);
    if (length == 0) {
      putEscape(out, 0xDC00 + byte);
      utf8 = false;
      length = 1;
    } else if (byte == '"' || byte == '\\') {
      out.put('\\');
      out.put(static_cast<char>(byte));
    } else if (byte < 0x20) {
      switch (byte) {
        case '\b':
          out.put("\\b");
          break;
        case '\t':
          out.put("\\t");
          break;
        case '\n':
          out.put("\\n");
          break;
        case '\f':
          out.put("\\f");
          break;
        case '\r':
          out.put("\\r");
          break;
        default:
          putEscape(out, byte);
          break;
      }
    } else {
      out.put(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return utf8;
}

void JsonRoom::putPastTheRoom(std::string_view bytes) {
  flush();
  if (bytes.size() <= bytes_.size()) return put(bytes);
  out_ += bytes;
}

bool appendJsonString(std::string& out, std::string_view bytes) {
  JsonRoom room(out);
  room.put('"');
  bool utf8 = putJsonCharacters(room, bytes);
  room.put('"');
  room.flush();
  return utf8;
}

bool JsonLine::keyIsPlain(std::string_view key) {
  return std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

bool JsonLine::putName(std::initializer_list<std::string_view> pieces) {
  // The pieces meet between characters, so the name is written as it would
  // be whole.
  bool utf8 = true;
  room_.put('"');
  for (std::string_view piece : pieces) utf8 = putJsonCharacters(room_, piece) && utf8;
  room_.put('"');
  return utf8;
}

void JsonLine::putHex(std::initializer_list<std::string_view> pieces) {
  room_.put('"');
  for (std::string_view piece : pieces) putHexDigits(room_, piece);
  room_.put('"');
}

}  // namespace quennix
