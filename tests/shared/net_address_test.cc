/*
 * Checks the way from a zone:net/node.point text to a NetAddress and back. parseAddress fills
 * missing parts from a default address and reports through a flag whether the text was valid; it
 * returns an address either way.
 */
#include "shared/net_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kelto {
namespace {

// Shows the point even when it is 0, so a case checks all four parts.
std::string full(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// The default's point is not taken over: 5 becomes 1:100/5.0, not 1:100/5.3. A part above 65535
// becomes 0 and makes the text invalid, while a point that is no number becomes 0 and passes.
TEST(NetAddressTest, ParseFillsMissingPartsFromTheDefault) {
  const NetAddress defaults{1, 100, 200, 3};
  const struct {
    const char* text;
    const char* want;
    bool valid;
  } cases[] = {
      {"2:280/5", "2:280/5.0", true},
      {"2:280/5.7@net", "2:280/5.7", true},
      {"280/5", "1:280/5.0", true},
      {"5", "1:100/5.0", true},
      {".7", "1:100/200.7", true},
      {"", "1:100/200.0", true},
      {"    ", "1:100/200.0", true},
      {"2:", "2:100/200.0", true},
      {":280/5", "0:280/5.0", false},
      {"2:280/abc", "2:280/0.0", false},
      {"2:280/5.x", "2:280/5.0", true},
      {"2:280/5.", "2:280/5.0", true},
      {"1:2:3/4", "1:0/4.0", false},
      {"2 : 280 / 5 . 7", "2:280/5.7", true},
      {"$10:-1/69999", "16:0/0.0", false},
      {"2:70000/1", "2:0/1.0", false},
      {"2:280/5.70000", "2:280/5.0", false},
      {"65535:65535/65535.65535", "65535:65535/65535.65535", true},
      {"2:280/5@fidonet.org:99/1", "2:280/5.0", true},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {std::string(c.text), "  " + std::string(c.text) + " "}) {
      // Starts as the opposite of what is expected, so a flag left unset fails the case.
      bool valid = !c.valid;
      NetAddress got = parseAddress(text, defaults, &valid);
      EXPECT_EQ(full(got), c.want) << '"' << text << '"';
      EXPECT_EQ(valid, c.valid) << '"' << text << '"';
    }
  }
}

TEST(NetAddressTest, FormatShowsThePointOnlyWhenSet) {
  EXPECT_EQ(formatAddress({2, 280, 5, 0}), "2:280/5");
  EXPECT_EQ(formatAddressNoPoint({2, 280, 5, 0}), "2:280/5");
  EXPECT_EQ(formatAddress({2, 280, 5, 7}), "2:280/5.7");
  EXPECT_EQ(formatAddressNoPoint({2, 280, 5, 7}), "2:280/5");
  EXPECT_EQ(formatAddress({}), "0:0/0");
  EXPECT_EQ(formatAddress({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
  EXPECT_TRUE(NetAddress{}.isEmpty());
  // A point alone is enough to make an address not empty.
  EXPECT_FALSE((NetAddress{0, 0, 0, 1}.isEmpty()));
}

}  // namespace
}  // namespace kelto
