/*
 * Converts a stored message's header between its 190 bytes and a struct of fields, and handles the
 * date, time and number texts that go with it. encodeFidoMsgHeader and decodeFidoMsgHeader use the
 * same offsets, one through the writers and the other through the readers, so a change to one
 * needs its counterpart in the other. fidoDatePart and fidoTimePart compose the two pieces of text
 * that parseFidoDateTime takes apart again. No state is kept between calls.
 */
#include "msgbase/netmail/fido_msg_format.h"

#include <cstring>

#include "shared/text_helpers.h"

namespace kelto {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of 1..maxDigits decimal digits, the whole text; -1 otherwise.
int readDigits(std::string_view text, size_t maxDigits) {
  // The length limit also keeps value small: the callers here pass 2, so the result is at most 99
  // and cannot overflow.
  if (text.empty() || text.size() > maxDigits) return -1;
  int value = 0;
  for (char c : text) {
    if (!isDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The month number of a three-letter name, either case; 0 when none.
int monthOfName(std::string_view name) {
  if (name.size() != 3) return 0;
  // Both sides are put in upper case, so the case used by the month table does not matter either.
  ShortText upper = upperCaseAscii(name);
  for (int month = 1; month <= 12; ++month) {
    if (upperCaseAscii(monthAbbreviation(static_cast<uint16_t>(month)).view()) == upper)
      return month;
  }
  return 0;
}

// Characters from..from+count-1 (0-based) of the text; missing ones are blanks.
std::string charactersOf(std::string_view text, size_t from, size_t count) {
  std::string out(count, ' ');
  for (size_t i = 0; i < count; ++i) {
    // The index test lets from lie past the end of the text, where substr would throw.
    if (from + i < text.size()) out[i] = text[from + i];
  }
  return out;
}

std::string twoDigits(int value) {
  std::string out(2, '0');
  // The remainder keeps the tens to a single digit, so 123 would give "23".
  out[0] = static_cast<char>('0' + (value / 10) % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out;
}

// "HH:MM" or "HH:MM:SS" with a valid hour and minute, as HH:MM.
bool readClock(std::string_view text, ShortText* hhmm) {
  // The length must be settled first, because the next line indexes positions 2 and 5.
  if (text.size() != 5 && text.size() != 8) return false;
  if (text[2] != ':' || (text.size() == 8 && text[5] != ':')) return false;
  int hour = readDigits(text.substr(0, 2), 2);
  int minute = readDigits(text.substr(3, 2), 2);
  // readDigits gives -1 for anything but digits, so the lower bound also rejects unreadable text.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  if (text.size() == 8) {
    // Seconds are checked although they are not returned: "12:34:60" is refused as a whole.
    int second = readDigits(text.substr(6, 2), 2);
    if (second < 0 || second > 59) return false;
  }
  *hhmm = ShortText(twoDigits(hour) + ":" + twoDigits(minute));
  return true;
}

}  // namespace

void putFidoText(uint8_t* at, uint16_t width, std::string_view text) {
  // With a width of 0, width - 1u below would wrap to a huge unsigned value and no longer limit
  // the copy.
  if (width == 0) return;
  // Clearing the whole field first supplies the terminator and wipes old bytes. At most width - 1
  // characters follow, so a 36-byte name field takes 35 and its last byte stays 0.
  std::memset(at, 0, width);
  size_t n = text.size() < width - 1u ? text.size() : width - 1u;
  std::memcpy(at, text.data(), n);
}

// The scan stops at width even without a zero byte, so a full field does not run into the next
// one.
ShortText getFidoText(const uint8_t* at, uint16_t width) {
  size_t n = 0;
  while (n < width && at[n] != 0) ++n;
  return ShortText(std::string_view(reinterpret_cast<const char*>(at), n));
}

FidoHeaderBytes encodeFidoMsgHeader(const FidoMsgHeader& header) {
  // The fields below cover the 190 bytes without a gap, from the sender at 0 to the two-byte
  // number at 188.
  FidoHeaderBytes bytes{};
  uint8_t* b = bytes.data();
  putFidoText(b + kFidoFromOffset, kFidoFromWidth, header.fromName);
  putFidoText(b + kFidoToOffset, kFidoToWidth, header.toName);
  putFidoText(b + kFidoSubjectOffset, kFidoSubjectWidth, header.subject);
  putFidoText(b + kFidoDateTimeOffset, kFidoDateTimeWidth, header.dateTime);
  putLe16(b + kFidoTimesReadOffset, header.timesRead);
  putLe16(b + kFidoDestNodeOffset, header.destNode);
  putLe16(b + kFidoOrigNodeOffset, header.origNode);
  putLe16(b + kFidoCostOffset, header.cost);
  putLe16(b + kFidoOrigNetOffset, header.origNet);
  putLe16(b + kFidoDestNetOffset, header.destNet);
  putLe32(b + kFidoDateWrittenOffset, header.dateWritten);
  putLe32(b + kFidoDateArrivedOffset, header.dateArrived);
  putLe16(b + kFidoReplyToOffset, header.replyTo);
  putLe16(b + kFidoAttributeOffset, header.attribute);
  putLe16(b + kFidoNextReplyOffset, header.nextReply);
  return bytes;
}

FidoMsgHeader decodeFidoMsgHeader(const FidoHeaderBytes& bytes) {
  const uint8_t* b = bytes.data();
  FidoMsgHeader header;
  // Texts are read with width - 1, leaving out the last byte of the field. A name field holding 36
  // characters and no zero byte therefore yields 35, the same limit putFidoText keeps when
  // writing.
  header.fromName = getFidoText(b + kFidoFromOffset, kFidoFromWidth - 1);
  header.toName = getFidoText(b + kFidoToOffset, kFidoToWidth - 1);
  header.subject = getFidoText(b + kFidoSubjectOffset, kFidoSubjectWidth - 1);
  header.dateTime = getFidoText(b + kFidoDateTimeOffset, kFidoDateTimeWidth - 1);
  header.timesRead = getLe16(b + kFidoTimesReadOffset);
  header.destNode = getLe16(b + kFidoDestNodeOffset);
  header.origNode = getLe16(b + kFidoOrigNodeOffset);
  header.cost = getLe16(b + kFidoCostOffset);
  header.origNet = getLe16(b + kFidoOrigNetOffset);
  header.destNet = getLe16(b + kFidoDestNetOffset);
  header.dateWritten = getLe32(b + kFidoDateWrittenOffset);
  header.dateArrived = getLe32(b + kFidoDateArrivedOffset);
  header.replyTo = getLe16(b + kFidoReplyToOffset);
  header.attribute = getLe16(b + kFidoAttributeOffset);
  header.nextReply = getLe16(b + kFidoNextReplyOffset);
  return header;
}

ShortText fidoDatePart(std::string_view mmddyy) {
  // The month reads as the packed date written reads it, so the two agree.
  int32_t month = textToLong(charactersOf(mmddyy, 0, 2));
  // Day and year are copied as characters without a check; only the month is read as a number.
  // "03-07-98" gives "07 Mar 98" and two blanks, 11 characters in all.
  std::string out = charactersOf(mmddyy, 3, 2);
  out += ' ';
  out += monthAbbreviation(month < 1 || month > 12 ? 0 : static_cast<uint16_t>(month)).view();
  out += ' ';
  out += charactersOf(mmddyy, 6, 2);
  out += "  ";
  return ShortText(out);
}

ShortText fidoTimePart(std::string_view hhmm) {
  // The cut matters when seconds are already present: "09:05:30" grows to "09:05:30:00" and is cut
  // back to "09:05:30".
  return (ShortText(hhmm) + ":00").cut(kFidoTimePartLength);
}

PackedDosTime fidoPackedDateTime(std::string_view mmddyy, std::string_view hhmm) {
  auto number = [](std::string_view text, size_t from) {
    int32_t value = textToLong(charactersOf(text, from, 2));
    // A negative number would wrap in the cast, -5 becoming 65531, so it counts as 0.
    return static_cast<uint16_t>(value < 0 ? 0 : value);
  };
  DateTimeParts parts;
  uint16_t year = number(mmddyy, 6);
  // DOS packed years start at 1980, which is why the split lies here: 80 gives 1980 and 79 gives
  // 2079.
  parts.year = static_cast<uint16_t>(year <= 79 ? year + 2000 : year + 1900);
  parts.month = number(mmddyy, 0);
  parts.day = number(mmddyy, 3);
  parts.hour = number(hhmm, 0);
  parts.minute = number(hhmm, 3);
  parts.second = 0;
  return packDosTime(parts);
}

bool parseFidoDateTime(std::string_view text, ShortText* mmddyy, ShortText* hhmm) {
  // Words separated by blanks.
  std::string_view words[6];
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) {
      // A seventh word would overrun the array. Six words get past this point but fail the count
      // test below.
      if (count == 6) return false;
      words[count++] = text.substr(start, i - start);
    }
  }
  // The SEAdog form begins with a day of the week: skip it.
  size_t first = 0;
  // Only a text of five words can lose its first one, so count - first cannot wrap. With "Mon 1
  // Jan 86 02:34" the day is then read from words[1]; if the first of five words is a number,
  // nothing is skipped and the next test fails.
  if (count == 5 && readDigits(words[0], 2) < 0) first = 1;
  if (count - first != 4) return false;

  // One digit is enough here, and twoDigits restores the leading zero in the result.
  int day = readDigits(words[first], 2);
  int month = monthOfName(words[first + 1]);
  int year = readDigits(words[first + 2], 2);
  if (day < 1 || day > 31 || month == 0 || year < 0) return false;
  // The time goes into a local first, so a failure leaves both outputs untouched. "02 Jan 86
  // 02:34:56" ends as "01-02-86" and "02:34".
  ShortText clock;
  if (!readClock(words[first + 3], &clock)) return false;
  *mmddyy = ShortText(twoDigits(month) + "-" + twoDigits(day) + "-" + twoDigits(year));
  *hhmm = clock;
  return true;
}

uint16_t fidoNumberOfName(std::string_view name) {
  // Without a dot, find gives npos and substr takes the whole name. "123.msg" gives 123, while
  // "0.msg" and "32000.msg" fall outside the range and give 0.
  int32_t value = textToLong(name.substr(0, name.find('.')));
  if (value < kFidoLowestNumber || value > kFidoHighestNumber) return 0;
  return static_cast<uint16_t>(value);
}

// The number is not range-checked; fidoNumberOfName reads the name back only for 1..31999.
ShortText fidoFileName(uint16_t number) { return longToText(number) + ".msg"; }

}  // namespace kelto
