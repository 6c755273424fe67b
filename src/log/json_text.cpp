#include "log/json_text.h"

#include <cassert>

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

}  // namespace

bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = sequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    std::size_t length = sequenceLength(bytes);
    if (length == 0) {
      appendEscape(out, 0xDC00 + byte);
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
  out += '"';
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

void JsonLine::key(std::string_view key) {
  assert(!text_.empty() && text_.back() != '\n');  // not finished
  if (text_.size() > 1) text_ += ',';
  appendJsonString(text_, key);
  text_ += ':';
}

void JsonLine::text(std::string_view key, std::string_view bytes) {
  this->key(key);
  appendJsonString(text_, bytes);
}

void JsonLine::name(std::string_view key, std::string_view bytes) {
  text(key, bytes);
  if (isUtf8(bytes)) return;
  std::string hexKey(key);
  hexKey += "_hex";
  text(hexKey, hexOf(bytes));
}

void JsonLine::number(std::string_view key, std::uint64_t value) {
  this->key(key);
  text_ += std::to_string(value);
}

void JsonLine::null(std::string_view key) {
  this->key(key);
  text_ += "null";
}

void JsonLine::json(std::string_view key, std::string_view value) {
  this->key(key);
  text_ += value;
}

std::string JsonLine::finish() {
  text_ += "}\n";
  return std::move(text_);
}

}  // namespace quennix
