// keltomsg over messages that Kelto's own stores saved, composed as the
// report composer composes them.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keltomsg/keltomsg_harness.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/message_base.h"

namespace kelto::testing {
namespace {

// Saves one report the way the composer does and returns its number.
int32_t postReport(Platform& platform, const std::string& areaId, MailType type) {
  // The type is set before the message is begun, and the fields are filled in before the save. Any
  // failure gives -1, which the caller's check for a number above 0 catches.
  std::unique_ptr<MessageBase> base;
  if (!openMessageBase(platform, base, ShortText(areaId))) return -1;
  base->setMailType(type);
  base->beginNewMessage();
  base->setEchoed(type != MailType::kLocal);
  // Only netmail carries addresses. The sender is 2:280/5 with point 1, shown as 2:280/5.1; the
  // receiver has point 0, which is not printed, so it appears as 2:280/7.
  if (type == MailType::kNet) {
    base->setOrig(NetAddress{2, 280, 5, 1});
    base->setDest(NetAddress{2, 280, 7, 0});
  }
  base->writeLine("Hello Sam Sysop,");
  base->writeLine("");
  base->writeLine("John Doe called.");
  base->setFrom("Kelto 1.03");
  base->setTo("Sam Sysop");
  base->setSubject("VIP Caller!");
  base->setPrivate(true);
  base->setDate("12-22-26");
  base->setTime("14:05:33");
  base->setLocal(true);
  // Written after the text, and Hudson and netmail show it there. A JAM area shows it ahead of the
  // text.
  base->writeKludge("\x01PID: Kelto 1.03");
  if (!base->saveNewMessage().ok()) return -1;
  // The number is fetched while the base is still open, since the next call closes it.
  const int32_t number = base->getMsgNumber();
  closeMessageBase(base);
  return number;
}

// One kind of store with the output expected from it. The lines hold {N} where the message number
// belongs, as that is known only after the save.
struct StoreCase {
  const char* name;
  MailType type;
  const char* listLine;            // the message's line of list
  std::vector<std::string> shown;  // show's output
};

// GoogleTest finds this by its name and argument type, and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class WrittenByKelto : public ::testing::TestWithParam<StoreCase> {
 protected:
  // The area id of a fresh, empty store of the case's kind.
  std::string freshArea() {
    const std::string dir = h.dir("base");
    switch (GetParam().type) {
      // Hudson and netmail start from a bare directory, and postReport must be able to open it as
      // it is. The JAM area is created first.
      case MailType::kLocal: return "H001" + dir;
      case MailType::kEcho: {
        std::unique_ptr<JamBase> jam = JamBase::create(h.test.platform);
        jam->setAreaPath(ShortText(dir + "AREA"));
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in
        // a function that returns a string.
        EXPECT_TRUE(jam->createBase(0, 0).ok());
        return "J" + dir + "AREA";
      }
      case MailType::kNet: return "F" + dir;
    }
    // Each case above returns, so this is reached only with a type that is not listed.
    return {};
  }

  KeltomsgHarness h;
};

// The text with "{N}" replaced by the number (right-aligned in six
// columns at the start of a list line).
std::string numbered(std::string text, int32_t number) {
  const std::string digits = std::to_string(number);
  // For number 1, a line that starts with {N} gets five spaces and the digit, six columns in all.
  // Elsewhere, as in "Message #{N}", the digits go in without padding and give "Message #1".
  if (text.starts_with("{N}")) text.replace(0, 3, std::string(6 - digits.size(), ' ') + digits);
  const size_t at = text.find("{N}");
  if (at != std::string::npos) text.replace(at, 3, digits);
  return text;
}

TEST_P(WrittenByKelto, ListShowAndCheckReadWhatTheStoreSaved) {
  const std::string area = freshArea();
  const int32_t number = postReport(h.test.platform, area, GetParam().type);
  // Stops the test when posting failed, since all later checks need a real message number.
  ASSERT_GT(number, 0);

  const KeltomsgRun list = h.run({"list", area});
  EXPECT_EQ(list.code, 0) << list.err;
  ASSERT_EQ(list.lines().size(), 2u) << list.out;
  EXPECT_EQ(list.lines()[1], numbered(GetParam().listLine, number));

  const KeltomsgRun shown = h.run({"show", area, "last"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().shown) expected.push_back(numbered(line, number));
  EXPECT_EQ(shown.lines(), expected);
  // The store was empty before, so "last" and the message's own number must show the same message,
  // byte for byte.
  EXPECT_EQ(h.run({"show", area, std::to_string(number)}).out, shown.out);

  const KeltomsgRun check = h.run({"check", area});
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_EQ(check.out, area + ": sound\n");
}

// The same report goes through three stores, and the differences in output belong to the stores:
// only Hudson names a board, and netmail shows FMPT and INTL lines that postReport never wrote,
// made from the addresses it set. The function at the end makes each case's name part of the
// test's name, so the names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, WrittenByKelto,
    ::testing::Values(
        StoreCase{"Hudson",
                  MailType::kLocal,
                  "{N}  12-22-26 14:05  Kelto 1.03            Sam Sysop             VIP Caller!  "
                  "[local private]",
                  {"Message #{N} on board 1", "From:    Kelto 1.03", "To:      Sam Sysop",
                   "Subject: VIP Caller!", "Date:    12-22-26 14:05", "Flags:   local private", "",
                   "  Hello Sam Sysop,", "  ", "  John Doe called.", "  ^APID: Kelto 1.03"}},
        // Echomail in a JAM area: the PID line comes from its subfield,
        // ahead of the text.
        StoreCase{"Jam",
                  MailType::kEcho,
                  "{N}  12-22-26 14:05  Kelto 1.03            Sam Sysop             VIP Caller!  "
                  "[local private echo]",
                  {"Message #{N}", "From:    Kelto 1.03", "To:      Sam Sysop",
                   "Subject: VIP Caller!", "Date:    12-22-26 14:05", "Flags:   local private echo",
                   "", "  ^APID: Kelto 1.03", "  Hello Sam Sysop,", "  ", "  John Doe called."}},
        StoreCase{"Netmail",
                  MailType::kNet,
                  "{N}  12-22-26 14:05  Kelto 1.03            Sam Sysop             VIP Caller!  "
                  "[local private net]",
                  {"Message #{N}", "From:    Kelto 1.03 (2:280/5.1)",
                   "To:      Sam Sysop (2:280/7)", "Subject: VIP Caller!",
                   "Date:    12-22-26 14:05", "Flags:   local private net", "", "  ^AFMPT 1",
                   "  ^AINTL 2:280/7 2:280/5", "  Hello Sam Sysop,", "  ", "  John Doe called.",
                   "  ^APID: Kelto 1.03"}}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto::testing
