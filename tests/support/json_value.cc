/*
 * Parses JSON text by recursive descent into a tree of JsonValue. parseJson makes one Reader,
 * whose at_ is the single cursor that the parsing methods move forward. value() looks at the next
 * character and hands over to the matching method, and array() and object() call value() again for
 * their contents. A false return ends the whole parse, since nothing moves the cursor back, and
 * parseJson then drops the partly filled tree.
 */
#include "support/json_value.h"

#include <cstdlib>

namespace kelto::testing {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool value(JsonValue& out, int depth = 0) {
    // Bounds the recursion on the call stack. The outermost value has depth 0, so 65 arrays inside
    // one another still parse if the innermost is empty, and a 66th fails.
    if (depth > 64) return false;
    blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = JsonValue::Kind::kString;
      return string(out.text);
    }
    if (word("true")) {
      out.kind = JsonValue::Kind::kBool;
      out.boolean = true;
      return true;
    }
    // Neither boolean here nor kind for null below is set: callers pass a fresh JsonValue, whose
    // defaults already say false and kNull.
    if (word("false")) {
      out.kind = JsonValue::Kind::kBool;
      return true;
    }
    if (word("null")) return true;
    return number(out);
  }

  bool atEnd() {
    blanks();
    return at_ == text_.size();
  }

 private:
  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Moves the cursor only on a full match. Near the end of the text substr comes out shorter than
  // w, so the comparison fails without reading past the end.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool number(JsonValue& out) {
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    if (at_ == start) return false;
    const std::string digits(text_.substr(start, at_ - start));
    char* end = nullptr;
    out.number = std::strtod(digits.c_str(), &end);
    out.kind = JsonValue::Kind::kNumber;
    // strtod must use up the whole run: "1-2" is gathered as one run, but strtod stops at the '-',
    // so the value is refused.
    return end && *end == '\0';
  }
  // Encodes one code point in one to four bytes; 0xE9, for example, takes the second branch and
  // becomes C3 A9.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9')
        code |= h - '0';
      else if (h >= 'a' && h <= 'f')
        code |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        code |= h - 'A' + 10;
      else
        return false;
    }
    return true;
  }
  bool string(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            unsigned low = 0;
            if (!word("\\u") || !hex4(low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::kArray;
    ++at_;
    blanks();
    // The empty array has to be settled before the loop, which demands a value after the bracket
    // and after each comma; that is also why [1,] fails.
    if (word("]")) return true;
    for (;;) {
      JsonValue item;
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      blanks();
      if (word("]")) return true;
      if (!word(",")) return false;
    }
  }
  bool object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::kObject;
    ++at_;
    blanks();
    if (word("}")) return true;
    for (;;) {
      blanks();
      std::string name;
      if (at_ >= text_.size() || text_[at_] != '"' || !string(name)) return false;
      blanks();
      if (!word(":")) return false;
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      if (out.members.count(name)) return false;  // a name twice is a fault here
      out.members.emplace(name, std::move(member));
      blanks();
      if (word("}")) return true;
      if (!word(",")) return false;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // Static, so the returned reference outlives the call. A missing name gives a null value with no
  // members, so chained lookups such as v["a"]["b"] work even without "a".
  static const JsonValue kNone;
  const auto found = members.find(name);
  return found == members.end() ? kNone : found->second;
}

std::optional<JsonValue> parseJson(std::string_view text) {
  Reader reader(text);
  JsonValue value;
  if (!reader.value(value) || !reader.atEnd()) return std::nullopt;
  return value;
}

}  // namespace kelto::testing
