// A JSON reader for the tests, to read a run's log back as a reader of it
// would: strict JSON (RFC 8259), each string's escapes decoded to UTF-8,
// and a lone \udc80 to \udcff decoded to the byte it stands for, as
// Python's "surrogateescape" does; any other lone surrogate is malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quennix::test {

struct JsonValue {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  std::string text;  // a string's bytes, a number's text, "true" or "false"
  std::vector<JsonValue> items;
  std::vector<std::string> names;  // an object's member names, in their order
  std::vector<JsonValue> values;   // and their values
  // The member `key`, or null where there is none.
  const JsonValue* find(std::string_view key) const;
  // The member keys in their order.
  std::vector<std::string> keys() const;
};

// The one value that `text` holds, with white space around it; none when
// it is no JSON.
std::optional<JsonValue> parseJson(std::string_view text);

}  // namespace quennix::test
