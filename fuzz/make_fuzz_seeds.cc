// Writes the seed corpus of the fuzz targets: one small input per kind of
// run for run_fuzzer (the layout of in_memory_run.h), a few logs with their
// settings for log_scanner_fuzzer and a handful of address texts for
// address_fuzzer. Every seed is built here from readable tables; rerunning
// the tool writes the same bytes.
//
//   make_fuzz_seeds fuzz/corpus
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/user_index.h"
#include "in_memory_run.h"
#include "msgbase/jam/jam_base.h"
#include "platform/posix_files.h"
#include "report/kept_reports.h"
#include "report/language_file.h"

namespace {

using namespace kelto;
using fuzz::part;

// Builds every seed as a byte string in memory, then writes each one to a file named after its
// target and its own name below the corpus directory. Four tables supply the seeds: runs, logs,
// addresses and kept reports. Run seeds are text parts joined end to end, and because parts take
// effect in input order, a later part overrides what the shared base set up. Where a seed needs
// files Kelto itself would write, a helper runs that code over in-memory files and turns the
// result back into parts. No seed is written until all tables are complete, and a failed write is
// counted while the rest go on.
struct Seed {
  std::string target;
  std::string name;
  std::string bytes;
};

// The last line gets its CR LF too, so results can be joined without running two lines together.
// An empty string in the list gives a blank line, and an empty list gives no bytes at all.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The length goes into a single byte, so the text must be no longer than 255 bytes. "C:\RA"
// becomes the byte 5 followed by its five characters.
std::string lengthPrefixed(std::string_view text) {
  return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

// The two fields Kelto reads from a CONFIG.RA record, and its last byte, so
// that the file is one whole record of 6331 bytes.
std::string raConfig(std::string_view userIndexDir, std::string_view logPath,
                     std::string_view path = "C:\\RA\\CONFIG.RA") {
  // The three parts write into the same file at rising offsets, with zeros filling the gaps. The
  // directory "C:\RA" takes bytes 995 to 1000, and the single zero byte at 6330 stretches the file
  // to 6331. The path is copied into a string because a string_view cannot be joined with + here.
  const std::string file(path);
  return part(file + " @995", lengthPrefixed(userIndexDir)) +
         part(file + " @1410", lengthPrefixed(logPath)) +
         part(file + " @6330", std::string(1, '\0'));
}

// Makes one fixture record per name and hands them over in the order of the names.
std::string userIndex(std::initializer_list<std::string_view> names) {
  std::vector<fixtures::UserIndexRecord> records;
  for (std::string_view name : names) records.push_back(fixtures::userRecord(name));
  return fixtures::buildUserIndex(records);
}

// The plain log form: each entry carries only a time, and the date stands in the dashed line
// alone. The name starts at the 13th character of the "on-line" entry, which is the column the
// plain log scanner seeds use. This constant must stay above kSecondCall, which copies it while
// the file's constants are initialised in order.
const std::string kVipCall = crlf({
    "----------  Tue 22 Dec 26, RemoteAccess 2.62",
    "+ 13:30:05  Connect 28800/ARQ/V42BIS",
    "> 13:30:40  John Doe on-line at 28800 baud, node 1",
    ": 13:31:02  Browsing file area 3",
    ": 13:33:47  Download: SAMPLE.ZIP",
    ": 13:34:10  Upload: NEW.ZIP",
    ": 13:35:20  Message #12 posted in Local message area 1",
    ": 13:36:00  Message #13 posted in EchoMail area 2",
    ": 13:36:30  Message #14 posted in NetMail",
    ": 13:37:00  Reading messages in area 1",
    ": 13:38:00  DOS shell",
    ": 13:39:00  Joined RTC: channel 1",
    ": 13:39:30  EMSI session",
    ": 13:40:00  Timelimit exceeded",
    "+ 13:45:00  John Doe off-line",
});

// The log after the next call, by the same VIP.
const std::string kSecondCall = kVipCall + crlf({
                                               "",
                                               "----------  Tue 22 Dec 26, RemoteAccess 2.62",
                                               "> 14:10:12  John Doe on-line at 33600 baud, node 1",
                                               ": 14:12:40  Download: OTHER.ZIP",
                                               "+ 14:20:00  John Doe off-line",
                                           });

// Besides ordinary codes it holds edge cases for the template reader: a doubled @, @x, an @ at the
// end of a line and a % with nothing after it. The \x01 literal is split from FLAGS because a hex
// escape takes in every hex digit that follows, so the F would become part of the character.
const std::string kTemplate = crlf({
    "%SVIP call of @N",
    "%T Sam_Sysop",
    "%FKelto",
    "%P",
    "%E",
    "\x01"
    "FLAGS DIR",
    "Hello @S,",
    "",
    "   @F @L (@N) called @B on @D at @T.",
    "Listed in @C; mail to me@@example; @x and @",
    "%",
});

// The usual BBS: Kelto in /opt/kelto, RemoteAccess in C:\RA, John Doe a VIP
// who did everything once.
std::string bbs(std::initializer_list<std::string_view> config, std::string_view log = kVipCall) {
  // There is no RUN part here, so a seed that adds none gets the single run that ends such an
  // input. Parts a caller appends come later and win: another RA.LOG replaces this one, and
  // another ENV changes the runs after it. The VIP list spells the caller in lower case with
  // spaces around the name, unlike the log.
  return part("ENV", "RA=C:\\RA") + part("/opt/kelto/KELTO.CFG", crlf(config)) +
         raConfig("C:\\RA", "C:\\RA\\RA.LOG") + part("C:\\RA\\RA.LOG", log) +
         part("C:\\RA\\VIP.CTL", crlf({"Jane Roe", "  john doe  "})) +
         part("C:\\RA\\USERSIDX.BBS", userIndex({"Sam Sysop", "John Doe"})) +
         part("/opt/kelto/KELTO.MSG", kTemplate);
}

// An empty JAM area as the store creates one (Kelto posts only into areas
// that exist).
std::string jamArea(std::string_view area) {
  // The area is created in files of its own, and each file found there afterwards becomes a part
  // under its path. When creation fails, only a message is printed, and the seed is still written
  // with whatever files exist.
  testing::MemoryFiles files;
  files.makeDirectory("C:\\JAM").ignore();
  fuzz::MemoryPlatform store(files);
  std::unique_ptr<JamBase> base = JamBase::create(store.platform);
  base->setAreaPath(ShortText(area));
  if (!base->createBase(0, 0).ok()) std::fprintf(stderr, "make_fuzz_seeds: no JAM area\n");
  std::string bytes;
  for (const auto& [path, content] : files.contents) bytes += part(path, content);
  return bytes;
}

// Records follow one another with nothing between them, so a text is placed only by its position
// in the list.
std::string languageFile(std::initializer_list<std::string_view> texts) {
  std::string bytes;
  for (std::string_view text : texts) {
    const auto record = encodeLanguageRecord(text);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

// `before` followed by the files its runs made (those `before` does not
// name) and `runs`: an input that starts from a base Kelto itself wrote.
std::string afterRun(const std::string& before, std::string_view runs) {
  // Since `before` has no RUN part in its present use, playing it makes exactly one run. The
  // outcome is ignored; only the files left behind matter.
  testing::MemoryFiles files;
  fuzz::playInput(before, files, [](const fuzz::RunSetup&, const fuzz::RunOutcome&) {});
  std::string bytes = before;
  for (const auto& [path, content] : files.contents) {
    // This looks for the path anywhere in the input text, contents included, not just in headers.
    // A file that `before` names keeps the content given there, even if the run changed it.
    if (before.find(path) == std::string::npos) bytes += part(path, content);
  }
  // The runs come last so that they find the files already in place. The first call is not played
  // again in the finished seed; it is present only through the files it made.
  return bytes + std::string(runs);
}

std::vector<Seed> runSeeds() {
  // The name ends in a backslash, so the last part makes a directory, and it holds no base files
  // before the first run.
  const std::string hudson = bbs({"; Hudson, board 1", "SYSOP=Sam Sysop", "SYSTEM=Lakeside BBS",
                                  "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"}) +
                             part("C:\\MSGBASE\\", "");
  std::string longTemplate;
  // The 70 lines come to 3840 bytes with their line ends, before @N, @B and @T are filled in. That
  // is close to the 4000 bytes past which a report goes through a spill file.
  for (int i = 0; i < 70; ++i) {
    longTemplate += "Line " + std::to_string(i) +
                    " of a long report for @N, who called @B at @T.\r\n";
  }
  // Order within a seed matters: a log placed between two RUN parts is the next call, and settings
  // must come before the run they are for. The largest number of RUN parts in one seed is three,
  // within kMaxRuns. Overrides rely on coming after bbs(): "short" replaces the whole 6331-byte
  // CONFIG.RA with five bytes, while a second raConfig rewrites just its fields.
  return {
      {"run_fuzzer", "hudson_two_calls",
       hudson + part("RUN", "") + part("C:\\RA\\RA.LOG", kSecondCall) + part("RUN", "")},
      {"run_fuzzer", "hudson_existing_base",
       afterRun(hudson, part("C:\\RA\\RA.LOG", kSecondCall) + part("RUN", ""))},
      {"run_fuzzer", "jam_echo_expanded_log",
       bbs({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\REPORTS", "ECHO",
            "ORIGIN=Lakeside BBS, on the shore", "FROMNODE=2:280/5", "EXPANDEDLOG",
            "COPYCOLUMN=20"},
           crlf({"+ 22 Dec 13:30:05  Connect 28800/ARQ/V42BIS",
                 "> 22 Dec 13:30:40  John Doe on-line at 28800 baud, node 1",
                 ": 22 Dec 13:33:47  Download: SAMPLE.ZIP",
                 "+ 22 Dec 13:45:00  John Doe off-line"})) +
           jamArea("C:\\JAM\\REPORTS")},
      {"run_fuzzer", "jam_long_report",
       bbs({"BASETYPE=J", "MSGBASE=C:\\JAM\\REPORTS"}) + jamArea("C:\\JAM\\REPORTS") +
           part("/opt/kelto/KELTO.MSG", longTemplate)},
      {"run_fuzzer", "netmail_crash_semaphore",
       bbs({"NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/5.1", "TONODE=2:280/1",
            "MSGTO=Sam Sysop", "CRASH", "KILL", "SEMAPHORE=C:\\BINK\\NETMAIL.NOW",
            "LOGFILE=/opt/kelto/KELTO*N.LOG"}) +
           part("ENV", "RA=C:\\RA\nTASK=3") + raConfig("C:\\RA", "C:\\RA\\RA*N.LOG") +
           part("C:\\RA\\RA3.LOG", kVipCall) + part("C:\\NETMAIL\\1.MSG", "") +
           part("C:\\NETMAIL\\2.msg", std::string(190, '\0')) + part("C:\\BINK\\", "") +
           part("/opt/kelto/KELTO.MSG", crlf({"%O2:280/9", "%D1:1/1.3", "Hello @S"}))},
      {"run_fuzzer", "netmail_named_work_files",
       bbs({"NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/5", "TONODE=2:280/5"}) +
           part("C:\\NETMAIL\\kelto-0000abcd.tmp", "left by a killed save") +
           part("NAMED-WORK-FILES", "") + part("RUN", "") + part("C:\\RA\\RA.LOG", kSecondCall) +
           part("RUN", "")},
      {"run_fuzzer", "dual_mode_carrier_lost",
       bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=002", "MSGBASE=C:\\MSGBASE",
            "NODROP=NO CARRIER", "NODROP=User hung up", "BADNAMEMASK=#!"},
           crlf({"----------  Tue 22 Dec 26, RemoteAccess 2.62",
                 "> 13:30:40  John Doe on-line at 28800 baud, node 1", ": 13:31:00  Upload: A.ZIP",
                 "! 13:32:00  Lost carrier", "+ 13:32:01  John Doe off-line"})) +
           part("C:\\RA\\SPECIAL.CTL", crlf({"John Doe"})) +
           part("RUN", "/DC:\\RA\\SPECIAL.CTL\n/P")},
      {"run_fuzzer", "special_list_test_mode",
       bbs({"SYSOP=Sam Sysop"}) + part("C:\\RA\\ALT.CFG", crlf({"BASETYPE=H", "BOARD=001"})) +
           part("C:\\RA\\SPECIAL.CTL", crlf({"John Doe"})) +
           part("RUN", "/FC:\\RA\\SPECIAL.CTL\n/T\n/L\n-Cc:\\ra\\alt.cfg")},
      {"run_fuzzer", "incomplete_connection",
       bbs({"BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"},
           crlf({"----------  Tue 22 Dec 26, RemoteAccess 2.62",
                 "> 13:30:40  [bad] on-line at 28800 baud, node 1", "! 13:30:50  Lost carrier"}))},
      {"run_fuzzer", "language_compile_report_dump",
       hudson +
           part("VIP.TXT", crlf({"; my own words", "* Gone without a word",
                                 "* Sent:", "* Got:", "; a text, not a comment"})) +
           part("RUN", "LANG\nVIP.TXT") + part("RUN", "") + part("RUN", "DUMP")},
      {"run_fuzzer", "language_file_given",
       hudson +
           part("/opt/kelto/LANG.VIP",
                languageFile({"header", "dropped", "up", "down", "local", "echo", "net", "door",
                              "read", "browsed", "iemsi", "chat", "nothing", "time", "off at"}))},
      {"run_fuzzer", "help_menu",
       bbs({"SYSOP=Sam Sysop"}) + part("KEYS", "ASCMxQ") + part("RUN", "?")},
      {"run_fuzzer", "kelto_home",
       bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=003", "MSGBASE=C:\\MSGBASE"}) +
           part("ENV", "KELTO_HOME=C:\\BBS2") +
           part("C:\\BBS2\\KELTO.CFG",
                crlf({"BASETYPE=H", "BOARD=004", "MSGBASE=C:\\BBS2\\MSGS"})) +
           part("C:\\BBS2\\KELTO.MSG", "Report for @S\r\n") + part("C:\\BBS2\\MSGS\\", "")},
      {"run_fuzzer", "no_ra_variable", bbs({"SYSOP=Sam Sysop"}) + part("ENV", "RA=")},
      {"run_fuzzer", "short_config_ra",
       bbs({"SYSOP=Sam Sysop"}) + part("C:\\RA\\CONFIG.RA", "short")},
      {"run_fuzzer", "net_and_echo", bbs({"NET", "ECHO"})},
  };
}

// The flags must match the bits log_scanner_fuzzer tests. 0x0C is 0x04, the expanded log, plus
// 0x08, the small user index; 0x13 is dual mode, the special list and the hangup texts. An
// expanded entry has the date before the time, which moves the name from the 13th character to the
// 20th, hence the two column values. The padding puts that many line feeds in front of the log.
std::vector<Seed> logScannerSeeds() {
  // Flags, name column, padding, then the log (log_scanner_fuzzer.cc).
  auto seed = [](std::string name, uint8_t flags, uint8_t column, uint8_t padding,
                 std::string_view log) {
    // The casts are required, as braces do not allow narrowing from uint8_t to char.
    std::string bytes{static_cast<char>(flags), static_cast<char>(column),
                      static_cast<char>(padding)};
    return Seed{"log_scanner_fuzzer", std::move(name), bytes + std::string(log)};
  };
  return {
      seed("vip_call", 0x00, 13, 0, kVipCall),
      seed("expanded_log_user_index", 0x0C, 20, 1,
           crlf({"> 22 Dec 13:30:40  John Doe on-line at 28800 baud, node 1",
                 ": 22 Dec 13:33:47  Download: SAMPLE.ZIP",
                 "+ 22 Dec 13:45:00  John Doe off-line"})),
      seed("dual_mode_hangup", 0x13, 13, 3,
           crlf({"----------  Tue 22 Dec 26, RemoteAccess 2.62",
                 "> 13:30:40  John Doe on-line at 28800 baud, node 1", "! 13:32:00  Lost carrier",
                 "+ 13:32:01  NO CARRIER, off"})),
  };
}

// The defaults are four 16-bit numbers, low byte first: 64 00 is 100 and C8 00 is 200. Their
// length of 8 is given explicitly because the string would otherwise end at its first zero byte.
std::vector<Seed> addressSeeds() {
  // Default 1:100/200.3, then the text.
  const std::string defaults("\x01\x00\x64\x00\xC8\x00\x03\x00", 8);
  std::vector<Seed> seeds;
  int n = 0;
  // Covers missing parts, a domain, empty text, letters for digits, one colon too many, a minus
  // sign, $ numbers, and values past 16 bits such as 65537.
  for (std::string_view text : {"2:280/5", "2:280/5.7@fidonet", "280/5", ".7", "", " 2: ",
                                "2:280/abc", "1:2:3/4", "-1:280/65537.99999", "$10:$20/$FF.1"}) {
    // The name comes from the position in the list, starting at address_1, so a text inserted in
    // the middle renames all those after it.
    seeds.push_back(
        {"address_fuzzer", "address_" + std::to_string(++n), defaults + std::string(text)});
  }
  return seeds;
}

// Kept reports as a run keeps them, without the check the fuzzer adds: a
// local report and a netmail one with a long body.
std::vector<Seed> keptReportSeeds() {
  std::vector<Seed> seeds;
  for (int n = 1; n <= 2; ++n) {
    // A fresh report each time round, so the second does not inherit the body lines of the first.
    KeptReport kept;
    kept.keptAt = "12-22-26 13:45:10";
    kept.reason = "locked by another program, host path /srv/bbs/msgbase/";
    // The first letter picks the store, H for Hudson and F for a netmail directory. For Hudson the
    // three-digit board number stands between it and the path.
    kept.areaId = n == 1 ? "H001C:\\MSGBASE\\" : "FC:\\NETMAIL\\";
    kept.call.callerName = "John Doe ";
    kept.call.sessionDate = "Tue 22 Dec 26";
    kept.call.sessionTime = "13:30:40";
    kept.call.activity.downloaded = true;
    kept.call.activity.downloadCount = 2;
    kept.report.mailType = n == 1 ? MailType::kLocal : MailType::kNet;
    kept.report.destination = {2, 280, 5, 0};
    kept.report.toName = "Sam Sysop";
    kept.report.subject = "VIP Caller!";
    kept.report.writeLine("\x01MSGID: 2:280/5 1a2b3c4d");
    // Gives 20 lines in the first report and 40 in the second.
    for (int i = 0; i < n * 20; ++i) kept.report.writeLine("Line of the report");
    kept.report.writeKludge("\x01PID: Kelto 1.03");
    const std::string bytes = encodeKeptReport(kept);
    // The last four bytes are the CRC-32 of everything before them. The fuzzer appends its own, so
    // a check left in place here would be read as report data.
    seeds.push_back(
        {"kept_report_fuzzer", "kept_" + std::to_string(n), bytes.substr(0, bytes.size() - 4)});
  }
  return seeds;
}

// Returns true only when the file was created, took every byte and closed without error.
bool writeSeed(Files& files, const std::string& corpus, const Seed& seed) {
  const std::string dir = corpus + "/" + seed.target;
  // The result is ignored because the directory is already there for later seeds of the same
  // target and on a rerun. If it really could not be made, creating the file fails next.
  files.makeDirectory(dir).ignore();
  const std::string path = dir + "/" + seed.name;
  Result<FileHandle> file = files.create(path);
  if (!file.ok()) return false;
  Result<uint32_t> wrote =
      files.write(*file, seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()));
  // A write can succeed and still take fewer bytes than asked, so the count is compared as well.
  const bool whole = wrote.ok() && *wrote == seed.bytes.size();
  // The close stands first in the condition so that it happens even after a failed write; the
  // other way round, && would skip it and leave the handle open.
  return files.close(*file).ok() && whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    // Exit code 2 means wrong usage, while 1 means that at least one seed could not be written.
    return 2;
  }
  PosixFiles files;
  int failures = 0;
  std::vector<Seed> seeds = runSeeds();
  // The returned vector lives until its loop ends, so its seeds can be moved out rather than
  // copied.
  for (Seed& seed : logScannerSeeds()) seeds.push_back(std::move(seed));
  for (Seed& seed : addressSeeds()) seeds.push_back(std::move(seed));
  for (Seed& seed : keptReportSeeds()) seeds.push_back(std::move(seed));
  for (const Seed& seed : seeds) {
    if (!writeSeed(files, argv[1], seed)) {
      std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", seed.target.c_str(),
                   seed.name.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
