// A VIP report lands in a message store that another program has already
// filled, and every record the run adds or changes is decoded here field by
// field from the published layouts (never through the program's own reading
// side): what a tosser, an editor or a mailer would read from it.
#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

// Fills a text up to the 45 places that an activity line gives it before its count.
const std::string kPad45(45, ' ');

// Low byte first: 18h 01h gives 0118h, which is 280. Without the casts, bytes from 80h up would
// count as negative where char is signed. The caller makes sure that both bytes exist, as the
// tests do by checking sizes first.
uint32_t le16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The low word comes first as well.
uint32_t le32(const std::string& bytes, size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// Built from a list of two characters, so zero bytes are kept: put16(7) is 07h 00h. Bits above the
// sixteenth are dropped.
std::string put16(uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string put32(uint32_t value) { return put16(value & 0xFFFF) + put16(value >> 16); }

// A length-prefixed text in a field of `width` bytes: the text, and whether
// the bytes behind it are all zero.
std::string pascalText(const std::string& bytes, size_t at, size_t width, bool* cleanTail) {
  // `width` includes the length byte. "Big Boss" in a field of 36 is one byte of length, 8 of text
  // and 27 that must be zero.
  const size_t length = static_cast<unsigned char>(bytes[at]);
  // A length that does not fit would read into the next field; it is reported through cleanTail
  // instead, with an empty text.
  if (length >= width) {
    *cleanTail = false;
    return {};
  }
  *cleanTail = bytes.substr(at + 1 + length, width - 1 - length) ==
               std::string(width - 1 - length, '\0');
  return bytes.substr(at + 1, length);
}

// The CRC that JAM keeps of names: ASCII lower-cased, from FFFFFFFFh, not
// inverted.
uint32_t jamCrc(const std::string& text) {
  // Also the result for an empty text, since nothing is mixed in.
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Only A to Z are changed, so "Alice" and "ALICE" give the same CRC while bytes from 80h up
    // stay as they are.
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + 32);
    crc ^= byte;
    // The reflected form of CRC-32, one bit at a time from the lowest, without a table.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// A CR ends a line and does not begin another: "a\r" is one line. Empty lines are kept, and so is
// a last piece without a CR.
std::vector<std::string> crLines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A tree whose last call is a VIP's: John Doe downloads once.
class StoreTree : public RunTree {
 public:
  // `config` becomes the program's configuration and `lines` its KELTO.MSG, the text the report is
  // made from; the call itself is the same in each test.
  explicit StoreTree(const std::vector<std::string>& config,
                     const std::vector<std::string>& lines) {
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord("John Doe")}));
    tree().write("ra/VIP.CTL", fixtures::crlfLines({"John Doe"}));
    tree().writeRaLog({kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 baud",
                       ": 13:39:10  Download: FILE1.ZIP", "+ 13:45:00  John Doe off-line"});
    tree().writeProgramConfig(config);
    tree().write("kelto/KELTO.MSG", fixtures::crlfLines(lines));
  }

  // The bytes of the one file in `dir` whose name is `name` in any case.
  std::string readAnyCase(const std::string& dir, const std::string& name) {
    // `dir` is relative to the root and must end with a slash. A missing file gives an empty text,
    // which the size checks of the caller then refuse.
    for (const std::string& entry : entries(tree().root() + dir)) {
      if (strcasecmp(entry.c_str(), name.c_str()) == 0) return tree().read(dir + entry);
    }
    return {};
  }

  // Returns nothing because the ASSERT macros can only be used in a void function.
  void runAndExpectSaved(const std::string& number) {
    const fixtures::RunOutcome outcome = run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    ASSERT_TRUE(hasLine(outcome.screen, "\xFE  Message #" + number + " Saved..."))
        << outcome.screen;
  }
};

TEST(ReportStores, EchoReportJoinsAHudsonBaseOfAnotherProgram) {
  StoreTree bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=007", "MSGBASE=C:\\MB\\", "ECHO",
                 "ORIGIN=Lake", "FROMNODE=2:280/5.3"},
                {"%T  Big_Boss", "%S Hi_there", "Line"});
  bbs.tree().makeDirectory("MB");
  // Each text block holds 255 bytes behind its length byte, so the third text, 301 bytes long,
  // takes two. The three messages fill 1 + 1 + 2 = 4 blocks. The upper-case names check that the
  // run finds the existing files and does not start its own beside them.
  ASSERT_TRUE(
      fixtures::writeHudsonBase(bbs.tree().root() + "MB/",
                                {{1, "All", "Other", "One", "a\r"},
                                 {7, "All", "Other", "Two", "b\r"},
                                 {7, "All", "Other", "Three", std::string(300, 'c') + "\r"}},
                                {.upperCaseNames = true}));
  // An entry that is already there, under a name in mixed case; it must survive in front of the
  // new one.
  bbs.tree().write("MB/EchoMail.Bbs", put16(1));
  bbs.runAndExpectSaved("4");

  const std::string info = bbs.readAnyCase("MB/", "MSGINFO.BBS");
  // Three words and then one counter for each of the 200 boards: 6 + 2 * 200.
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(le16(info, 0), 1u);  // lowest
  EXPECT_EQ(le16(info, 2), 4u);  // highest
  EXPECT_EQ(le16(info, 4), 4u);  // total
  // Board 7 goes from 2 to 3, and its counter is at 6 + 2 * 6 = 18. The loop covers all boards, so
  // a count added to a wrong one is noticed.
  for (uint32_t board = 1; board <= 200; ++board) {
    const uint32_t expected = board == 1 ? 1 : board == 7 ? 3 : 0;
    EXPECT_EQ(le16(info, 6 + 2 * (board - 1)), expected) << "board " << board;
  }

  const std::string headers = bbs.readAnyCase("MB/", "MSGHDR.BBS");
  const std::string index = bbs.readAnyCase("MB/", "MSGIDX.BBS");
  const std::string toIndex = bbs.readAnyCase("MB/", "MSGTOIDX.BBS");
  const std::string text = bbs.readAnyCase("MB/", "MSGTXT.BBS");
  ASSERT_EQ(headers.size(), 4u * 187);
  ASSERT_EQ(index.size(), 4u * 3);
  ASSERT_EQ(toIndex.size(), 4u * 36);
  ASSERT_EQ(text.size() % 256, 0u);
  // The fourth record, from byte 561 to the end.
  const std::string header = headers.substr(3 * 187);
  EXPECT_EQ(le16(header, 0), 4u);                    // number
  EXPECT_EQ(le16(header, 2) | le16(header, 4), 0u);  // reply links
  EXPECT_EQ(le16(header, 6), 0u);                    // times read
  EXPECT_EQ(le16(header, 8), 4u);                    // first block: after 1 + 1 + 2
  const uint32_t blocks = le16(header, 10);
  // The text file grew by exactly the blocks that the header claims.
  EXPECT_EQ(text.size() / 256, 4u + blocks);
  EXPECT_EQ(le16(header, 12) | le16(header, 14), 0u);                // destination net, node
  EXPECT_EQ(le16(header, 16), 280u);                                 // origin net
  EXPECT_EQ(le16(header, 18), 5u);                                   // origin node
  EXPECT_EQ(header[20], 0);                                          // destination zone
  EXPECT_EQ(header[21], 2);                                          // origin zone
  EXPECT_EQ(le16(header, 22), 0u);                                   // cost
  EXPECT_EQ(static_cast<unsigned char>(header[24]), 0x40u | 0x20u);  // local, echo to export
  EXPECT_EQ(header[25], 0);
  EXPECT_EQ(header[26], 7);
  bool clean = false;
  const std::string time = pascalText(header, 27, 6, &clean);
  EXPECT_TRUE(clean);
  // The clock decides the time and the date, so only their shape is checked: "HH:MM" here, and
  // dashes at the third and sixth place of the date.
  EXPECT_EQ(time.size(), 5u);
  EXPECT_EQ(time[2], ':');
  const std::string date = pascalText(header, 33, 9, &clean);
  EXPECT_TRUE(clean);
  EXPECT_EQ(date.size(), 8u);
  EXPECT_EQ(date.substr(2, 1) + date.substr(5, 1), "--");
  // "%T  Big_Boss" in KELTO.MSG sets the addressee, with underscores for spaces and the leading
  // spaces dropped. The subject from "%S Hi_there" keeps one leading space.
  EXPECT_EQ(pascalText(header, 42, 36, &clean), "Big Boss");
  EXPECT_TRUE(clean);
  EXPECT_EQ(pascalText(header, 78, 36, &clean), "Kelto 1.03");
  EXPECT_TRUE(clean);
  EXPECT_EQ(pascalText(header, 114, 73, &clean), " Hi there");
  EXPECT_TRUE(clean);
  // Three bytes per message: the number as a word, then the board.
  EXPECT_EQ(index.substr(9), put16(4) + std::string(1, '\x07'));
  EXPECT_EQ(pascalText(toIndex, 3 * 36, 36, &clean), "Big Boss");
  EXPECT_TRUE(clean);
  // The list holds header positions counted from zero, so message 4 is entered as 3.
  EXPECT_EQ(bbs.readAnyCase("MB/", "ECHOMAIL.BBS"), put16(1) + put16(3));

  std::string body;
  for (uint32_t block = 0; block < blocks; ++block) {
    const std::string record = text.substr((4 + block) * 256, 256);
    const size_t length = static_cast<unsigned char>(record[0]);
    // Only the last block may be partly filled; a short one before it would mean that the text was
    // split in the wrong place.
    if (block + 1 < blocks) {
      EXPECT_EQ(length, 255u) << "block " << block;
    }
    // What the text leaves free in a block must be zero and not old memory.
    EXPECT_EQ(record.substr(1 + length), std::string(255 - length, '\0')) << "block " << block;
    body += record.substr(1, length);
  }
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.back(), '\r');
  const std::vector<std::string> lines = crLines(body);
  ASSERT_GE(lines.size(), 8u);
  // The point stays in the MSGID and origin addresses: replies reach the point.
  EXPECT_EQ(lines[0].substr(0, 18), "\x01MSGID: 2:280/5.3 ");
  EXPECT_EQ(lines[1], "Line");
  // The text has 21 characters, so 24 spaces follow it before the count.
  EXPECT_EQ(lines[2], "   " + ("* Downloaded File(s):" + kPad45).substr(0, 45) + " (1)");
  // Counted from the end, so that the check does not depend on how many lines the report has in
  // between.
  EXPECT_EQ(lines[lines.size() - 3], "---");
  EXPECT_EQ(lines[lines.size() - 2], " * Origin: Lake (2:280/5.3)");
  EXPECT_EQ(lines.back(), "\x01PID: Kelto 1.03");
}

// A JAM area as another program leaves it: base message number 5, message 5
// live, message 6 deleted.
std::string jamMessage(uint32_t number, uint32_t attribute, uint32_t textOffset,
                       const std::string& text, const std::string& to) {
  // Each subfield is its id, a zero word, the length and the data without a terminator. Here 2 is
  // the sender, 3 the addressee and 6 the subject.
  std::string subfields;
  for (const auto& [id, value] :
       std::vector<std::pair<uint32_t, std::string>>{{2, "Other"}, {3, to}, {6, "Old"}}) {
    subfields += put16(id) + put16(0) + put32(static_cast<uint32_t>(value.size())) + value;
  }
  // These fields make 76 bytes, and the subfields follow directly. The zero byte of the signature
  // is added as a string of its own, because a literal would end at it.
  std::string header = "JAM" + std::string(1, '\0') + put16(1) + put16(0) +
                       put32(static_cast<uint32_t>(subfields.size())) + put32(0) +
                       put32(0xFFFFFFFFu) + put32(0xFFFFFFFFu) + put32(0) + put32(0) + put32(0) +
                       put32(800000000) + put32(0) + put32(800000000) + put32(number) +
                       put32(attribute) + put32(0) + put32(textOffset) +
                       put32(static_cast<uint32_t>(text.size())) + put32(0xFFFFFFFFu) + put32(0);
  return header + subfields;
}

TEST(ReportStores, EchoReportJoinsAJamAreaOfAnotherProgram) {
  StoreTree bbs({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\AREA", "ECHO", "ORIGIN=Lake",
                 "FROMNODE=2:280/5.3"},
                {"\x01MSGID: 9:9/9 12345678", "\x01SEEN-BY: 1/2 3", "%T  Alice_X", "Line"});
  bbs.tree().makeDirectory("JAM");
  // 24 bytes of fields and 1000 reserved ones, so the first message header is at 1024. The count
  // of active messages is 1 although two headers follow, since the second is deleted.
  std::string base = "JAM" + std::string(1, '\0') + put32(700000000) + put32(7) + put32(1) +
                     put32(0xFFFFFFFFu) + put32(5) + std::string(1000, '\0');
  const std::string first = jamMessage(5, 0x00800001, 0, "one\r", "Alice");
  // The highest bit of the attribute is the deleted mark; without it the value is that of the
  // first message. Its text starts at 4, behind "one\r".
  const std::string second = jamMessage(6, 0x80800001, 4, "two\r", "Bob");
  bbs.tree().write("JAM/AREA.JHR", base + first + second);
  bbs.tree().write("JAM/AREA.JDT", "one\rtwo\r");
  // Eight bytes per message: the CRC of the addressee and the offset of the header. The deleted
  // message keeps its place, filled with FFh.
  bbs.tree().write("JAM/AREA.JDX",
                   put32(jamCrc("Alice")) + put32(1024) + put32(0xFFFFFFFFu) + put32(0xFFFFFFFFu));
  bbs.tree().write("JAM/AREA.JLR", "");
  // The base number 5 plus two places in the index: the deleted message's number is not used
  // again.
  bbs.runAndExpectSaved("7");

  const std::string jhr = bbs.tree().read("JAM/AREA.JHR");
  const std::string jdt = bbs.tree().read("JAM/AREA.JDT");
  const std::string jdx = bbs.tree().read("JAM/AREA.JDX");
  ASSERT_GE(jhr.size(), 1024u);
  EXPECT_EQ(jhr.substr(0, 4), std::string("JAM") + '\0');
  EXPECT_EQ(le32(jhr, 4), 700000000u);  // date created kept
  EXPECT_EQ(le32(jhr, 8), 8u);          // modification counter
  EXPECT_EQ(le32(jhr, 12), 2u);         // active messages
  EXPECT_EQ(le32(jhr, 16), 0xFFFFFFFFu);
  EXPECT_EQ(le32(jhr, 20), 5u);
  EXPECT_EQ(jhr.substr(24, 1000), std::string(1000, '\0'));
  // The headers of the other program must stay as they were, byte for byte.
  EXPECT_EQ(jhr.substr(1024, first.size() + second.size()), first + second);
  EXPECT_EQ(jdt.substr(0, 8), "one\rtwo\r");
  ASSERT_EQ(jdx.size(), 24u);
  // The headers are 113 and 111 bytes long, so the new one starts at 1024 + 113 + 111 = 1248.
  const uint32_t offset = 1024 + static_cast<uint32_t>(first.size() + second.size());
  EXPECT_EQ(jdx.substr(16), put32(jamCrc("Alice X")) + put32(offset));

  ASSERT_GE(jhr.size(), offset + 76u);
  const std::string header = jhr.substr(offset);
  EXPECT_EQ(header.substr(0, 4), std::string("JAM") + '\0');
  EXPECT_EQ(le16(header, 4), 1u);
  EXPECT_EQ(le16(header, 6), 0u);
  const uint32_t subfieldLength = le32(header, 8);
  EXPECT_EQ(jhr.size(), offset + 76 + subfieldLength);  // nothing behind the last header
  EXPECT_EQ(le32(header, 12), 0u);
  // The CRC of the id given in KELTO.MSG, the same text as in subfield 4 below.
  EXPECT_EQ(le32(header, 16), jamCrc("9:9/9 12345678"));
  EXPECT_EQ(le32(header, 20), 0xFFFFFFFFu);
  EXPECT_EQ(le32(header, 24) | le32(header, 28) | le32(header, 32), 0u);
  EXPECT_EQ(le32(header, 36) % 60, 0u);  // written: seconds 0
  EXPECT_LE(le32(header, 36), le32(header, 44));
  // Cutting the seconds takes off up to 59; the rest of the two minutes is room for a slow run.
  EXPECT_LT(le32(header, 44) - le32(header, 36), 120u);
  EXPECT_EQ(le32(header, 40), 0u);
  EXPECT_EQ(le32(header, 48), 7u);
  EXPECT_EQ(le32(header, 52), 0x01000001u);  // local, echomail type; not private
  EXPECT_EQ(le32(header, 56), 0u);
  EXPECT_EQ(le32(header, 60), 8u);  // text offset: the size the text file had
  EXPECT_EQ(le32(header, 60) + le32(header, 64), jdt.size());
  EXPECT_EQ(le32(header, 68), 0xFFFFFFFFu);
  EXPECT_EQ(le32(header, 72), 0u);

  std::vector<std::pair<uint32_t, std::string>> subfields;
  // A subfield takes 8 bytes and its data. The loop ends when no full 8 bytes are left within the
  // length the header gives.
  for (size_t at = 76; at + 8 <= 76 + subfieldLength;) {
    const uint32_t length = le32(header, at + 4);
    EXPECT_EQ(le16(header, at + 2), 0u);
    subfields.emplace_back(le16(header, at), header.substr(at + 8, length));
    at += 8 + length;
  }
  // The order counts too: the control lines of KELTO.MSG come first. The MSGID goes without its
  // keyword, since id 4 says what it is; the SEEN-BY line has no such id here and keeps its
  // keyword under 2000.
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {4, "9:9/9 12345678"}, {2000, "SEEN-BY: 1/2 3"}, {7, "Kelto 1.03"}, {3, "Alice X"},
      {2, "Kelto 1.03"},     {6, "VIP Caller!"},       {0, "2:280/5.3"}};
  EXPECT_EQ(subfields, expected);

  const std::vector<std::string> lines = crLines(jdt.substr(8));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 18), "\x01MSGID: 2:280/5.3 ");
  EXPECT_EQ(lines[1], "Line");
  EXPECT_EQ(lines[lines.size() - 2], "---");
  // No PID line follows as in the Hudson base, because here it is subfield 7.
  EXPECT_EQ(lines.back(), " * Origin: Lake (2:280/5.3)");
  EXPECT_EQ(jdt.back(), '\r');
}

TEST(ReportStores, NetmailReportIsAStoredMessageForTheMailer) {
  StoreTree bbs({"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NM", "FROMNODE=2:280/5.1",
                 "TONODE=1:100/7.4", "CRASH", "KILL", "SEMAPHORE=C:\\NM\\RESCAN.NOW"},
                {"%S A_subject_that_runs_on_and_on_beyond_the_seventy-one_places_of_its_field!",
                 "Line"});
  bbs.tree().makeDirectory("NM");
  // The shortest stored message: a header of 190 bytes and the zero byte that ends an empty text.
  // Its number makes the new one 8.
  bbs.tree().write("NM/7.MSG", std::string(191, '\0'));
  // Has the extension but no number, so it must neither count nor be touched.
  bbs.tree().write("NM/README.MSG", "not a message");
  bbs.tree().write("NM/RESCAN.NOW", "stale");
  bbs.runAndExpectSaved("8");
  // The old content is gone; the listing that follows shows that the file itself is still there
  // and that no work file was left.
  EXPECT_EQ(bbs.tree().read("NM/RESCAN.NOW"), "");
  EXPECT_EQ(RunTree::entries(bbs.tree().root() + "NM/"),
            (std::vector<std::string>{"7.MSG", "8.msg", "README.MSG", "RESCAN.NOW"}));

  const std::string message = bbs.tree().read("NM/8.msg");
  ASSERT_GT(message.size(), 191u);
  EXPECT_EQ(message.substr(0, 36), "Sam Sysop" + std::string(27, '\0'));
  EXPECT_EQ(message.substr(36, 36), "Sam Sysop" + std::string(27, '\0'));
  const std::string subject =
      " A subject that runs on and on beyond the seventy-one places of its field!";
  // The field has 72 places and the last is kept for the zero byte, so 71 characters of the longer
  // subject remain.
  EXPECT_EQ(message.substr(72, 72), subject.substr(0, 71) + '\0');
  // "DD Mon YY  HH:MM:SS" and a zero byte; the date written carries the same
  // day and minute, with seconds 0.
  const std::string stamp = message.substr(144, 20);
  EXPECT_EQ(stamp[19], '\0');
  EXPECT_EQ(stamp.substr(2, 1) + stamp.substr(6, 1) + stamp.substr(9, 2), "    ");
  EXPECT_EQ(stamp.substr(13, 1) + stamp.substr(16, 1), "::");
  // The upper half is the date and the lower half the time: five bits of day from bit 16, the year
  // since 1980 from bit 25, the hour from bit 11 and the minute from bit 5. 13:45 is 13 * 2048 +
  // 45 * 32 = 6DA0h.
  const uint32_t written = le32(message, 176);
  const uint32_t day = (written >> 16) & 31, year = 1980 + (written >> 25) % 100;
  const uint32_t hour = (written >> 11) & 31, minute = (written >> 5) & 63;
  EXPECT_EQ(written & 31, 0u);
  EXPECT_EQ(std::stoul(stamp.substr(0, 2)), day);
  EXPECT_EQ(std::stoul(stamp.substr(7, 2)), year % 100);
  EXPECT_EQ(std::stoul(stamp.substr(11, 2)), hour);
  EXPECT_EQ(std::stoul(stamp.substr(14, 2)), minute);
  EXPECT_LE(written >> 16, le32(message, 180) >> 16);  // arrived: the same moment or later
  EXPECT_EQ(le16(message, 164), 0u);                   // times read
  // The header takes net and node only; the points and zones of both addresses are in the control
  // lines checked below.
  EXPECT_EQ(le16(message, 166), 7u);                   // destination node
  EXPECT_EQ(le16(message, 168), 5u);                   // origin node
  EXPECT_EQ(le16(message, 170), 0u);                   // cost
  EXPECT_EQ(le16(message, 172), 280u);
  EXPECT_EQ(le16(message, 174), 100u);
  EXPECT_EQ(le16(message, 184), 0u);
  EXPECT_EQ(le16(message, 186), 0x0001u | 0x0002u | 0x0080u | 0x0100u);  // private crash kill local
  EXPECT_EQ(le16(message, 188), 0u);

  EXPECT_EQ(message.back(), '\0');
  // Without the 190 bytes of header and the closing zero byte.
  const std::string body = message.substr(190, message.size() - 191);
  EXPECT_EQ(body.find('\0'), std::string::npos);
  EXPECT_EQ(body.find('\n'), std::string::npos);
  const std::vector<std::string> lines = crLines(body);
  ASSERT_GE(lines.size(), 6u);
  // The literal is split because F is a hexadecimal digit and would be read as part of the escape.
  EXPECT_EQ(lines[0],
            "\x01"
            "FMPT 1");
  EXPECT_EQ(lines[1],
            "\x01"
            "TOPT 4");
  // The destination comes first, and both addresses are without their points, which have the two
  // lines above.
  EXPECT_EQ(lines[2],
            "\x01"
            "INTL 1:100/7 2:280/5");
  EXPECT_EQ(lines[3].substr(0, 18), "\x01MSGID: 2:280/5.1 ");
  EXPECT_EQ(lines[4], "Line");
  EXPECT_EQ(lines.back(), "\x01PID: Kelto 1.03");
  EXPECT_EQ(body.back(), '\r');
}

}  // namespace
}  // namespace kelto::testing
