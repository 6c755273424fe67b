/*
 * Parses a whole JSON text into a JsonValue tree with a recursive-descent Reader that moves one
 * shared cursor, at_, along a string_view. next() looks at the first non-space character and hands
 * off to object(), array(), string() or number(). The object and array readers call next() again
 * for nested values. Each step returns nullopt at the first malformed byte, and that failure
 * passes straight up. String escapes go through escape() and hex4(), and appendUtf8() writes the
 * resulting code points as UTF-8. parseJson builds a fresh Reader for each text, and whole() then
 * requires the cursor to have reached the end.
 */
#include "json_reader.h"

#include <cctype>

namespace quennix::test {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Succeeds only when one value plus trailing space fills the text: "1 2" stops at the 2 and
  // gives nullopt.
  std::optional<JsonValue> whole() {
    std::optional<JsonValue> value = next();
    skipSpace();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Skips no space first; next() has already placed the cursor on the word.
  bool takeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Empty or all-space input, or nothing after a comma, gives nullopt; anything not opening with a
  // bracket, quote or literal is tried as a number.
  std::optional<JsonValue> next() {
    skipSpace();
    if (at_ == text_.size()) return std::nullopt;
    JsonValue value;
    char c = text_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') {
      value.kind = JsonValue::string;
      if (!string(value.text)) return std::nullopt;
      return value;
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (takeWord(word)) {
        value.kind = word == "null" ? JsonValue::null : JsonValue::boolean;
        value.text = word;
        return value;
      }
    }
    return number();
  }

  std::optional<JsonValue> number() {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    std::size_t digits = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    // Needs at least one digit and no leading zero: "0" and "-0.5" pass, "012" and "-" fail.
    // text_[digits] is read only once a digit was seen, so it stays in range.
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return std::nullopt;
    if (at_ < text_.size() && text_[at_] == '.') {
      std::size_t fraction = ++at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (at_ == fraction) return std::nullopt;
    }
    JsonValue value;
    value.kind = JsonValue::number;
    value.text = text_.substr(start, at_ - start);
    return value;
  }

  std::optional<JsonValue> array() {
    ++at_;
    JsonValue value;
    value.kind = JsonValue::array;
    // A closing bracket right after the opening one gives the empty array; a trailing comma as in
    // [1,] fails, because next() then meets ']'.
    if (take(']')) return value;
    do {
      std::optional<JsonValue> item = next();
      if (!item) return std::nullopt;
      value.items.push_back(std::move(*item));
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return value;
  }

  std::optional<JsonValue> object() {
    ++at_;
    JsonValue value;
    value.kind = JsonValue::object;
    if (take('}')) return value;
    do {
      skipSpace();
      std::string key;
      // string() skips its first character without looking at it, so the quote is checked here; a
      // colon must follow the key.
      if (at_ == text_.size() || text_[at_] != '"' || !string(key) || !take(':')) return std::nullopt;
      std::optional<JsonValue> member = next();
      if (!member) return std::nullopt;
      // Repeated names are all kept, in order.
      value.names.push_back(std::move(key));
      value.values.push_back(std::move(*member));
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return value;
  }

  // Reads exactly four hex digits in either case and advances the cursor past them: "00e9" gives
  // 0xE9.
  std::optional<unsigned> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[at_++];
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
  }

  // 0xE9 takes two bytes: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
  static void appendUtf8(std::string& out, unsigned point) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  // Runs with the cursor just past the backslash; a character outside the listed escapes fails the
  // whole string.
  bool escape(std::string& out) {
    if (at_ == text_.size()) return false;
    char c = text_[at_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::optional<unsigned> unit = hex4();
    if (!unit) return false;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {  // a high surrogate: its low one must follow
      if (!takeWord("\\u")) return false;
      std::optional<unsigned> low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    } else if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
      out += static_cast<char>(*unit - 0xDC00);  // a byte that is no UTF-8
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      return false;
    } else {
      appendUtf8(out, *unit);
    }
    return true;
  }

  bool string(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      // Raw control characters below 0x20 must come escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
      } else if (!escape(out)) {
        return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  // A linear scan that returns the first member of a repeated name.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == key) return &values[k];
  }
  return nullptr;
}

// Returns a copy of the names, so the caller may change it freely.
std::vector<std::string> JsonValue::keys() const { return names; }

std::optional<JsonValue> parseJson(std::string_view text) { return Reader(text).whole(); }

}  // namespace quennix::test
