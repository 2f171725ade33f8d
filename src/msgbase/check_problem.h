// What a consistency check of a message store finds, as values: which
// record, and what is wrong with it, both in words a sysop reads; and, for
// what a killed save of Kelto's leaves, what Kelto's next save does about it
// before it appends (it is a problem until then).
//
//   MSGHDR.BBS header 3 (#4): its text blocks 20 to 24 go past the end of
//   MSGTXT.BBS (22 blocks)
//   header 3 (#4): is not counted in MSGINFO.BBS        (mend: "counts it")
//
// The checkers of the three stores (hudson_base_check.h, jam_base_check.h,
// fido_msg_dir_check.h) and the stores' own readProblem texts are worded with
// describe(), which joins texts and numbers.
#ifndef KELTO_MSGBASE_CHECK_PROBLEM_H_
#define KELTO_MSGBASE_CHECK_PROBLEM_H_

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/short_text.h"

namespace kelto {

struct CheckProblem {
  ShortText record;  // "MSGINFO.BBS", "header 3 (#4)", "5.msg"
  ShortText what;    // "counts 3 messages, the headers hold 2"
  // What Kelto's next save does about it ("counts it", "drops it"); empty
  // when no save mends it.
  ShortText mend;
  // A name index that disagrees with its message (an addressee CRC or name
  // that another program works out in its own way): readers that search by
  // name may miss the message, but no number, count or text is at stake, so
  // it is told and never a reason to refuse a save.
  bool harmless = false;

  bool mendable() const { return !mend.empty(); }
  friend bool operator==(const CheckProblem&, const CheckProblem&) = default;
};

using CheckProblems = std::vector<CheckProblem>;

// Appends what is wrong with `record`, and what the next save does about it
// (`mend`, empty when no save mends it).
inline void addProblem(CheckProblems& problems, ShortText record, ShortText what,
                       ShortText mend = {}) {
  problems.push_back(CheckProblem{std::move(record), std::move(what), std::move(mend)});
}

// How much of a store a check reads. kWhole: every record (keltomsg check,
// /T). kSave: what a save's numbering and counters rest on, at a cost that
// does not grow with the store, as the save itself: the files' sizes and
// shapes, the last record set and what lies behind it, and counters that
// count more than the records hold (the check before every report).
enum class CheckScope : uint8_t { kWhole, kSave };

namespace check_detail {
inline void append(std::string& out, std::string_view text) { out += text; }
template <std::integral Number>
void append(std::string& out, Number number) {
  out += std::to_string(number);
}
}  // namespace check_detail

// The parts, texts and numbers (in decimal), one after another; cut to the
// 255 characters of a ShortText.
template <typename... Parts>
ShortText describe(const Parts&... parts) {
  std::string out;
  (check_detail::append(out, parts), ...);
  return ShortText(out);
}

// Why a store whose check found `problems` is refused: the first problem
// that no save mends, "record: what", with the number of the others
// ("(and 2 more; keltomsg check lists them all)"). Empty when every
// problem is one the next save mends or a harmless one. The save, /T and keltomsg check
// refuse by this one judgement.
inline std::string refusalText(const CheckProblems& problems) {
  const CheckProblem* told = nullptr;
  for (const CheckProblem& problem : problems) {
    if (!problem.mendable() && !problem.harmless) {
      told = &problem;
      break;
    }
  }
  if (told == nullptr) return {};
  std::string text = told->record.str() + ": " + told->what.str();
  if (problems.size() > 1) {
    text += " (and " + std::to_string(problems.size() - 1) +
            " more; keltomsg check lists them all)";
  }
  return text;
}

// The activity log line of what a save mended, in the order done:
// "Mended msg base: " and the notes, "; " between them.
inline ShortText mendLine(const std::vector<std::string>& notes) {
  std::string line = "Mended msg base: ";
  for (size_t i = 0; i < notes.size(); ++i) line += (i > 0 ? "; " : "") + notes[i];
  return ShortText(line);
}

// "1 byte", "3 bytes": the number and the noun that goes with it.
inline ShortText counted(uint64_t number, std::string_view one, std::string_view many) {
  return describe(number, " ", number == 1 ? one : many);
}

// A 32-bit value as eight hexadecimal digits, as the format notes write CRCs.
inline ShortText hex32(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return ShortText(out);
}

}  // namespace kelto

#endif  // KELTO_MSGBASE_CHECK_PROBLEM_H_
