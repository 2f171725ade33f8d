#include "keltomsg/keltomsg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "keltomsg/area_config.h"
#include "keltomsg/keltomsg_options.h"
#include "keltomsg/message_text.h"
#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"
#include "msgbase/message_base.h"
#include "msgbase/message_base_check.h"
#include "report/kept_reports.h"
#include "shared/failure_reason.h"
#include "shared/net_address.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr std::string_view kVersionText = "keltomsg (Kelto 1.03)\n";
// Body lines are wrapped at the terminal's width; to anything else they go
// as a DOS message reader shows them.
constexpr int kPlainColumns = 79;
// The gutter in front of every body line: blank, or the mark of a SEEN-BY
// or PATH line (code page 437 "»").
constexpr std::string_view kTextGutter = "  ";
constexpr std::string_view kTossGutter = "\xAF ";
// List columns (code page 437 characters).
constexpr size_t kNameColumn = 20;

// One run's state: where things go, and what waits for the lock's release.
struct Run {
  Platform& platform;
  TextOutput& out;
  TextOutput& err;
  const KeltomsgOptions& options;
  std::string areaId;
  std::string areaName;  // how messages name the area: its id, or the directory of boards
  std::string text;      // for standard output, written once the lock is gone
  std::string errors;    // for standard error, likewise
};

// An error line: "keltomsg: ", the host text `about` (a path, as it was
// given: its bytes as they are), then the code page 437 text `what`.
int fail(Run& run, std::string_view what, std::string_view about = {}) {
  run.errors += "keltomsg: " + terminalText(about, false) +
                terminalText(what, run.err.localeUtf8()) + "\n";
  return kKeltomsgFailed;
}

// An error about the area: "keltomsg: AREA: what".
int failAbout(Run& run, std::string_view what) { return fail(run, what, run.areaName + ": "); }

// --- Opening ---

// The base of run.areaId, opened read-only with its lock held; null, with
// the error noted, when that cannot be done. Lists and shows need a board
// of 1..200 in a Hudson area; a check of the whole base does not.
std::unique_ptr<MessageBase> openArea(Run& run, bool boardNeeded) {
  const std::string& id = run.areaId;
  std::unique_ptr<MessageBase> base;
  if (!id.empty()) base = createMessageBase(run.platform, id[0]);
  if (!base) {
    failAbout(run, "an area begins with H (Hudson), J (JAM) or F (netmail)");
    return nullptr;
  }
  const char letter = static_cast<char>(id[0] & ~0x20);
  if (letter == 'H' &&
      (id.size() < 5 || (boardNeeded && !hudson::isBoardText(std::string_view(id).substr(1, 3))))) {
    failAbout(run,
              "a Hudson area is H, a board of three digits (001 to 200) and the base's "
              "directory");
    return nullptr;
  }
  if (id.size() < 2) {
    failAbout(run, "the path of the area is missing");
    return nullptr;
  }
  if (id.size() - 1 > kMaxAreaPathLength) {
    failAbout(run, "the path of the area is longer than " + std::to_string(kMaxAreaPathLength) +
                       " characters");
    return nullptr;
  }
  base->setAreaPath(ShortText(std::string_view(id).substr(1)));
  const Status opened = base->openReadOnly();
  if (!opened.ok()) {
    // What was missing or damaged, and where that is on the host (or which
    // drive mapping is missing).
    const ShortText why = base->readProblem();
    const std::string_view path = std::string_view(id).substr(letter == 'H' ? 4 : 1);
    failAbout(run, failureReason(run.platform.files, path,
                                 why.empty() ? std::string_view("cannot be opened") : why.view()));
    return nullptr;
  }
  if (!base->lockBase()) {
    failAbout(run,
              "another program has held the base's lock for 15 seconds; try again when it "
              "is done");
    return nullptr;
  }
  return base;
}

// Releases the lock and closes the base: what was read can now go out.
void closeArea(std::unique_ptr<MessageBase>& base) {
  base->unlockBase();
  closeMessageBase(base);
}

// --- What is read of a message ---

std::string addressText(MessageBase& base, bool origin) {
  NetAddress address;
  if (origin) {
    base.getOrig(address);
  } else {
    base.getDest(address);
  }
  return address.isEmpty() ? std::string() : formatAddress(address).str();
}

std::string jsonFlags(MessageBase& base) {
  std::string out = "[";
  for (std::string_view word : flagWords(base)) {
    if (out.size() > 1) out += ',';
    out += jsonString(word);
  }
  return out + "]";
}

// The fields every message line and every shown message begins with.
std::string jsonHeaderFields(MessageBase& base) {
  std::string out = "\"number\":" + std::to_string(base.getMsgNumber());
  out += ",\"board\":" + std::to_string(base.getBoard());
  out += ",\"date\":" + jsonString(base.getDate());
  out += ",\"time\":" + jsonString(base.getTime());
  out += ",\"from\":" + jsonString(base.getFrom());
  out += ",\"to\":" + jsonString(base.getTo());
  out += ",\"subject\":" + jsonString(base.getSubject());
  out += ",\"flags\":" + jsonFlags(base);
  return out;
}

// The text cut or padded with blanks to `width` characters.
std::string column(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string joinedFlags(MessageBase& base) {
  std::string out;
  for (std::string_view word : flagWords(base)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// --- list ---

void listHeading(Run& run) {
  run.text += "  Msg#  Date     Time   " + column("From", kNameColumn) + "  " +
              column("To", kNameColumn) + "  Subject\n";
}

void listMessage(Run& run, MessageBase& base) {
  if (run.options.json) {
    run.text += "{" + jsonHeaderFields(base) + "}\n";
    return;
  }
  std::string number = std::to_string(base.getMsgNumber());
  std::string line = std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') + number;
  line += "  " + column(base.getDate(), 8) + " " + column(base.getTime(), 5) + "  ";
  line += column(base.getFrom(), kNameColumn) + "  " + column(base.getTo(), kNameColumn) + "  ";
  line += base.getSubject().str();
  const std::string flags = joinedFlags(base);
  if (!flags.empty()) line += "  [" + flags + "]";
  run.text += terminalText(line, run.out.localeUtf8()) + "\n";
}

int listArea(Run& run) {
  std::unique_ptr<MessageBase> base = openArea(run, true);
  if (!base) return kKeltomsgFailed;
  if (!run.options.json) listHeading(run);
  for (base->walkFirst(); base->walkFound(); base->walkNext()) listMessage(run, *base);
  const ShortText damage = base->readProblem();
  closeArea(base);
  if (!damage.empty()) return failAbout(run, damage.view());
  return kKeltomsgDone;
}

// --- show ---

// Makes message `which` (a number, or "last") current with its header
// loaded. False, with the error noted, when it is not there.
bool findMessage(Run& run, MessageBase& base, const std::string& which) {
  if (which == "last") {
    // The highest number, then on to any message above it: a counter the
    // base keeps may lag behind its records.
    base.seekFirst(base.getHighMsgNumber());
    if (!base.seekFound()) {
      base.seekPrior();
    } else {
      int32_t last = base.getMsgNumber();
      for (base.seekNext(); base.seekFound(); base.seekNext()) last = base.getMsgNumber();
      base.seekFirst(last);
    }
    if (!base.seekFound()) {
      failAbout(run, "holds no messages");
      return false;
    }
    base.readHeader();
    return true;
  }
  int32_t number = -1;
  const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), number);
  if (error != std::errc() || end != which.data() + which.size() || number < 0) {
    fail(run, which + " is no message number (a number, or \"last\")");
    return false;
  }
  base.seekFirst(number);
  if (base.seekFound() && base.getMsgNumber() == number) {
    base.readHeader();
    return true;
  }
  // Not among the messages the seeks find: it may be a deleted one.
  for (base.walkFirst(); base.walkFound(); base.walkNext()) {
    if (base.getMsgNumber() == number) return true;
  }
  const ShortText damage = base.readProblem();
  failAbout(run, damage.empty() ? "there is no message " + which : damage.str());
  return false;
}

// The body as it is stored, line by line (a line ends at CR; LF, soft CR
// and zero bytes are no text).
std::vector<std::string> storedLines(MessageBase& base) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  // The whole body, however long: a length that claims more than the file
  // holds ends where the file ends (endOfText).
  for (base.loadText(); !base.endOfText();) {
    const uint8_t c = base.readChar();
    if (base.endOfText() && c == 0) break;
    if (c == 13) {
      lines.push_back(line);
      line.clear();
      pending = false;
    } else if (c != 0 && c != 10 && c != 141) {
      line += static_cast<char>(c);
      pending = true;
    }
  }
  if (pending) lines.push_back(line);
  return lines;
}

void showJson(Run& run, MessageBase& base) {
  std::string out = "{" + jsonHeaderFields(base);
  out += ",\"orig\":" + jsonString(addressText(base, true));
  out += ",\"dest\":" + jsonString(addressText(base, false));
  out += ",\"lines\":[";
  bool first = true;
  for (const std::string& line : storedLines(base)) {
    if (!first) out += ',';
    first = false;
    out += "{\"kind\":" + jsonString(lineKindName(kindOfLine(line))) +
           ",\"text\":" + jsonString(line) + "}";
  }
  run.text += out + "]}\n";
}

void showText(Run& run, MessageBase& base) {
  const bool utf8 = run.out.localeUtf8();
  auto field = [&](std::string_view name, std::string_view value) {
    run.text += std::string(name) + terminalText(value, utf8) + "\n";
  };
  std::string title = "Message #" + std::to_string(base.getMsgNumber());
  if (base.getBoard() != 0) title += " on board " + std::to_string(base.getBoard());
  run.text += title + "\n";
  const std::string orig = addressText(base, true);
  const std::string dest = addressText(base, false);
  field("From:    ", base.getFrom().str() + (orig.empty() ? "" : " (" + orig + ")"));
  field("To:      ", base.getTo().str() + (dest.empty() ? "" : " (" + dest + ")"));
  field("Subject: ", base.getSubject());
  field("Date:    ", base.getDate().str() + " " + base.getTime().str());
  const std::string flags = joinedFlags(base);
  if (!flags.empty()) field("Flags:   ", flags);
  run.text += "\n";

  int columns = run.out.terminalColumns();
  if (columns <= 0) columns = kPlainColumns;
  // The gutter, and one column for the "^" of the ^A that begins a control
  // line.
  const auto width = static_cast<uint8_t>(
      std::clamp<int>(columns - static_cast<int>(kTextGutter.size()) - 1, 10, 255));
  std::vector<std::pair<LineKind, std::string>> lines;
  LineKind kind = LineKind::kText;
  bool continued = false;
  for (base.loadText(); !base.endOfText();) {
    const ShortText line = base.readLine(width);
    // The rest of a wrapped line is of the same kind as its start.
    if (!continued) kind = kindOfLine(line);
    continued = base.lastLineWrapped();
    lines.emplace_back(kind, line.str());
  }
  // Reading to the end of a body may give empty lines that the body does
  // not end in; trailing empty lines say nothing either way.
  while (!lines.empty() && lines.back().second.empty()) lines.pop_back();
  for (const auto& [lineKind, line] : lines) {
    const bool tossed = lineKind == LineKind::kSeenBy || lineKind == LineKind::kPath;
    run.text += terminalText(tossed ? kTossGutter : kTextGutter, utf8) + terminalText(line, utf8) +
                "\n";
  }
}

int showMessage(Run& run) {
  std::unique_ptr<MessageBase> base = openArea(run, true);
  if (!base) return kKeltomsgFailed;
  if (!findMessage(run, *base, run.options.message)) {
    closeArea(base);
    return kKeltomsgFailed;
  }
  ShortText damage = base->readProblem();
  if (damage.empty()) {
    if (run.options.json) {
      showJson(run, *base);
    } else {
      showText(run, *base);
    }
    damage = base->readProblem();
  }
  closeArea(base);
  if (!damage.empty()) return failAbout(run, damage.view());
  return kKeltomsgDone;
}

// --- check ---

int checkArea(Run& run) {
  std::unique_ptr<MessageBase> base = openArea(run, false);
  if (!base) return kKeltomsgFailed;
  CheckProblems problems;
  const Status checked = checkMessageBase(*base, problems);
  closeArea(base);

  const bool utf8 = run.out.localeUtf8();
  // What a killed save of Kelto's left is a problem until Kelto's next save
  // mends it; the line says so, and what that save does.
  for (const CheckProblem& problem : problems) {
    if (run.options.json) {
      run.text += "{\"record\":" + jsonString(problem.record) +
                  ",\"problem\":" + jsonString(problem.what);
      if (problem.mendable()) run.text += ",\"mend\":" + jsonString(problem.mend);
      run.text += "}\n";
    } else {
      std::string line = problem.record.str() + ": " + problem.what.str();
      if (problem.mendable()) line += "; Kelto's next save " + problem.mend.str();
      run.text += terminalText(line, utf8) + "\n";
    }
  }
  if (!checked.ok()) {
    return failAbout(run, "reading failed with code " + std::to_string(checked.code()) +
                              "; the check is not complete");
  }
  if (run.options.json) {
    run.text += "{\"area\":" + jsonHostString(run.areaName) +
                ",\"sound\":" + (problems.empty() ? "true" : "false") +
                ",\"problems\":" + std::to_string(problems.size()) + "}\n";
  } else if (problems.empty()) {
    run.text += terminalText(run.areaName, false) + ": sound\n";
  } else {
    run.text += terminalText(run.areaName, false) + ": " +
                (problems.size() == 1 ? std::string("1 problem")
                                      : std::to_string(problems.size()) + " problems") +
                "\n";
  }
  return problems.empty() ? kKeltomsgDone : kKeltomsgFoundProblems;
}

// --- boards ---

int listBoards(Run& run) {
  std::unique_ptr<MessageBase> opened = openArea(run, false);
  if (!opened) return kKeltomsgFailed;
  auto* base = dynamic_cast<HudsonBase*>(opened.get());
  if (base == nullptr) {
    closeArea(opened);
    return failAbout(run, "boards are those of a Hudson base");
  }
  std::array<uint16_t, hudson::kBoardCount> lowest, highest;
  base->scanNumberRanges(lowest, highest);
  const hudson::HudsonInfo info = base->info();
  closeArea(opened);

  if (!run.options.json) run.text += "Board  Messages  Lowest  Highest\n";
  for (uint16_t board = 1; board <= hudson::kBoardCount; ++board) {
    const uint16_t count = info.boardCounts[board - 1];
    if (count == 0 && highest[board - 1] == 0) continue;
    if (run.options.json) {
      run.text += "{\"board\":" + std::to_string(board) + ",\"messages\":" + std::to_string(count) +
                  ",\"lowest\":" + std::to_string(lowest[board - 1]) +
                  ",\"highest\":" + std::to_string(highest[board - 1]) + "}\n";
    } else {
      char line[48];
      std::snprintf(line, sizeof line, "%5u  %8u  %6u  %7u\n", board, count, lowest[board - 1],
                    highest[board - 1]);
      run.text += line;
    }
  }
  return kKeltomsgDone;
}

// --- kept ---

// The kept reports of the program directory that holds the KELTO.CFG.
int listKept(Run& run) {
  const std::string& config = run.options.configPath;
  const size_t slash = config.find_last_of("/\\");
  const ShortText directory(slash == std::string::npos
                                ? std::string_view()
                                : std::string_view(config).substr(0, slash + 1));
  const std::vector<std::string> paths = listKeptReports(run.platform.files, directory);
  const bool utf8 = run.out.localeUtf8();
  int code = kKeltomsgDone;
  for (const std::string& path : paths) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    Result<KeptReport> loaded = loadKeptReport(run.platform.files, path);
    if (!loaded.ok()) {
      code = fail(run,
                  loaded.code() == kDamagedKeptReport
                      ? "damaged: the next run of Kelto sets it aside"
                      : "cannot be read: " + failureWords(loaded.code()),
                  path + ": ");
      continue;
    }
    const KeptReport& kept = *loaded;
    const std::string caller(trimBlanksAndControls(kept.call.callerName.view()));
    if (run.options.json) {
      run.text += "{\"file\":" + jsonString(name) + ",\"kept\":" + jsonString(kept.keptAt) +
                  ",\"node\":" + jsonString(kept.nodeId) + ",\"caller\":" + jsonString(caller) +
                  ",\"date\":" + jsonString(kept.call.sessionDate) +
                  ",\"time\":" + jsonString(kept.call.sessionTime) +
                  ",\"to\":" + jsonString(kept.report.toName) +
                  ",\"subject\":" + jsonString(kept.report.subject) +
                  ",\"area\":" + jsonString(kept.areaId) +
                  ",\"reason\":" + jsonString(kept.reason) + "}\n";
      continue;
    }
    run.text += terminalText(name, false) + "  kept " + terminalText(kept.keptAt.view(), utf8) +
                (kept.nodeId.empty() ? "" : ", node " + terminalText(kept.nodeId.view(), utf8)) +
                "\n";
    run.text += "  Call:    " + terminalText(caller, utf8) + ", " +
                terminalText(kept.call.sessionDate.view(), utf8) + " at " +
                terminalText(kept.call.sessionTime.view(), utf8) + "\n";
    run.text += "  To:      " + terminalText(kept.report.toName.view(), utf8) + "\n";
    run.text += "  Subject: " + terminalText(kept.report.subject.view(), utf8) + "\n";
    run.text += "  Why:     " + terminalText(kept.reason.view(), utf8) + "\n";
  }
  if (!run.options.json) {
    run.text += paths.empty() ? std::string("No reports waiting\n")
                              : reportsWaitingText(paths.size()) + "\n";
  }
  return code;
}

// The Hudson area id of `directory` for boards: board 000 and the directory.
std::string boardsArea(const std::string& directory) { return "H000" + directory; }

int runCommand(Run& run) {
  switch (run.options.command) {
    case KeltomsgCommand::kList: return listArea(run);
    case KeltomsgCommand::kShow: return showMessage(run);
    case KeltomsgCommand::kCheck: return checkArea(run);
    case KeltomsgCommand::kBoards: return listBoards(run);
    case KeltomsgCommand::kKept: return listKept(run);
    case KeltomsgCommand::kNone: break;
  }
  return fail(run, "no command given");
}

}  // namespace

int runKeltomsg(Platform& platform, TextOutput& out, TextOutput& err,
                const std::vector<std::string>& words) {
  KeltomsgOptions options;
  Run run{platform, out, err, options, {}, {}, {}, {}};
  std::string error;
  int code = kKeltomsgDone;
  if (!parseKeltomsgOptions(words, options, error)) {
    code = fail(run, error + " (keltomsg --help tells how it is used)");
  } else if (options.help) {
    run.text = kKeltomsgUsage;
  } else if (options.version) {
    run.text = kVersionText;
  } else if (options.command == KeltomsgCommand::kKept) {
    code = runCommand(run);
  } else {
    run.areaId = options.area;
    std::string stopText;
    if (!options.configPath.empty() &&
        !areaFromConfig(platform, options.configPath, run.areaId, error, stopText)) {
      // A failed read is told as Kelto's run-time stop tells it.
      code = stopText.empty() ? fail(run, error) : fail(run, {}, stopText);
    } else if (!options.configPath.empty() &&
               (run.areaId.empty() ||
                std::string_view("HJFhjf").find(run.areaId[0]) == std::string_view::npos)) {
      code = fail(run,
                  "names no message base: BASETYPE H with BOARD and MSGBASE, BASETYPE J with "
                  "MSGBASE, or NET with MAILPATH",
                  options.configPath + ": ");
    } else {
      run.areaName = run.areaId;
      if (options.command == KeltomsgCommand::kBoards) {
        // A Hudson directory; from a configuration, that of its Hudson area.
        if (options.configPath.empty()) {
          run.areaId = boardsArea(run.areaId);
        } else if (run.areaId.size() >= 4 && (run.areaId[0] == 'H' || run.areaId[0] == 'h')) {
          run.areaName = run.areaId.substr(4);
          run.areaId = boardsArea(run.areaName);
        }
      }
      code = runCommand(run);
    }
  }
  out.write(run.text);
  err.write(run.errors);
  const Status written = out.flush();
  err.flush().ignore();
  return written.ok() ? code : kKeltomsgFailed;
}

void exitKeltomsg(System& system, TextOutput& out, TextOutput& err, int code) {
  if (!out.flush().ok()) code = kKeltomsgFailed;
  err.flush().ignore();
  system.exitProcess(code);
  std::abort();  // exitProcess does not return
}

}  // namespace kelto
