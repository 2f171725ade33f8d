// A small JSON reader for tests that check what the programs write: the
// whole of RFC 8259 except that numbers are kept as doubles.
#ifndef KELTO_TESTS_SUPPORT_JSON_VALUE_H_
#define KELTO_TESTS_SUPPORT_JSON_VALUE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto::testing {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  bool isNull() const { return kind == Kind::kNull; }
  // The member `name`; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
  bool has(const std::string& name) const { return members.count(name) != 0; }
};

// The value that is the whole of `text` (blanks around it allowed); none
// when it is no JSON or something follows it.
std::optional<JsonValue> parseJson(std::string_view text);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_SUPPORT_JSON_VALUE_H_
