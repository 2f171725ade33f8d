// ShortText: a text of 0 to 255 characters of code page 437.
//
// Every text in Kelto is one. Building or appending never grows a ShortText
// past 255 characters (the surplus is dropped, as a DOS string would), and
// cutting to a narrower field's width is explicit: cut(width).
#ifndef KELTO_SHARED_SHORT_TEXT_H_
#define KELTO_SHARED_SHORT_TEXT_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

class ShortText {
 public:
  static constexpr size_t kMaxLength = 255;

  ShortText() = default;
  ShortText(std::string_view text)  // NOLINT: implicit by design
      : text_(text.substr(0, kMaxLength)) {}
  ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT

  size_t length() const { return text_.size(); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

  // 0-based character access.
  char operator[](size_t index) const { return text_[index]; }
  uint8_t byte(size_t index) const { return static_cast<uint8_t>(text_[index]); }
  char back() const { return text_.back(); }

  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT: implicit by design

  // The first `width` characters (all of them when shorter).
  ShortText cut(size_t width) const { return ShortText(view().substr(0, width)); }

  ShortText& append(std::string_view more) {
    text_.append(more.substr(0, kMaxLength - text_.size()));
    return *this;
  }
  ShortText& operator+=(std::string_view more) { return append(more); }
  ShortText& operator+=(char c) {
    if (text_.size() < kMaxLength) text_.push_back(c);
    return *this;
  }
  void clear() { text_.clear(); }

  friend ShortText operator+(ShortText a, std::string_view b) { return a.append(b); }
  friend ShortText operator+(ShortText a, char b) { return a += b; }
  friend ShortText operator+(std::string_view a, const ShortText& b) {
    return ShortText(a).append(b.view());
  }
  friend ShortText operator+(const char* a, const ShortText& b) {
    return ShortText(a).append(b.view());
  }
  friend bool operator==(const ShortText& a, const ShortText& b) = default;
  friend auto operator<=>(const ShortText& a, const ShortText& b) = default;
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }

 private:
  std::string text_;
};

}  // namespace kelto

#endif  // KELTO_SHARED_SHORT_TEXT_H_
