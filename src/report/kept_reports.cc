/*
 * Turns a composed report and the facts of its call into one checked binary file and back again.
 * keepReport encodes everything in memory, takes the number after the highest one listed and
 * publishes a finished file under it. On the way back, listKeptReports gives the paths in order,
 * loadKeptReport decodes one of them, and setAsideKeptReport renames a damaged one so that later
 * listings pass over it. The bytes carry no field names, so encodeKeptReport and decodeKeptReport
 * must handle the same fields in the same order and widths.
 */
#include "report/kept_reports.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/dos_path.h"
#include "shared/coding.h"
#include "shared/crc32.h"
#include "shared/shared_file.h"

namespace kelto {
namespace {

// decodeKeptReport compares exactly the first four bytes with this, so its length is part of the
// format.
constexpr std::string_view kSignature = "KKR1";
constexpr size_t kNumberDigits = 8;
// Size of the CRC-32 that closes the file.
constexpr size_t kCheckSize = 4;
// Tries for a free name when another run takes the same number at once.
constexpr int kNameTries = 16;

// Appends the fields of a kept report, little-endian.
class Writer {
 public:
  void u8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void u16(uint16_t value) {
    uint8_t raw[2];
    putLe16(raw, value);
    bytes_.append(reinterpret_cast<const char*>(raw), 2);
  }
  void u32(uint32_t value) {
    uint8_t raw[4];
    putLe32(raw, value);
    bytes_.append(reinterpret_cast<const char*>(raw), 4);
  }
  // One length byte, then the characters with no terminator: "Al" becomes 02 41 6C.
  void text(const ShortText& value) {
    u8(static_cast<uint8_t>(value.length()));
    bytes_.append(value.view());
  }
  void address(const NetAddress& value) {
    u16(value.zone);
    u16(value.net);
    u16(value.node);
    u16(value.point);
  }
  // Open to change, so that encodeKeptReport can put the signature in first, run the check over
  // what has been gathered and move the result out.
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Reads the fields back; the first field that runs past the end marks the
// whole reading failed, which is checked once at the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // take() has already moved at_ past the field when the value is fetched, hence the step back. A
  // failed read yields 0.
  uint8_t u8() { return take(1) ? static_cast<uint8_t>(bytes_[at_ - 1]) : 0; }
  uint16_t u16() { return take(2) ? getLe16(raw(at_ - 2)) : 0; }
  uint32_t u32() { return take(4) ? getLe32(raw(at_ - 4)) : 0; }
  ShortText text() {
    const uint8_t length = u8();
    // A length byte of 10 with only 4 bytes left fails the reading and gives an empty text.
    if (!take(length)) return {};
    return ShortText(bytes_.substr(at_ - length, length));
  }
  NetAddress address() {
    NetAddress value;
    value.zone = u16();
    value.net = u16();
    value.node = u16();
    value.point = u16();
    return value;
  }
  bool ok() const { return ok_; }
  // Tells whether bytes are left over after the last field, which ok() alone would not show.
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  bool take(size_t count) {
    // at_ never passes the size, so the subtraction cannot wrap, whatever count is asked for. Once
    // ok_ is false each later take fails too, so a field after the damage can't be read from a
    // wrong place.
    if (!ok_ || bytes_.size() - at_ < count) {
      ok_ = false;
      return false;
    }
    at_ += count;
    return true;
  }
  const uint8_t* raw(size_t at) const {
    return reinterpret_cast<const uint8_t*>(bytes_.data() + at);
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The activity of a call: its eleven flags as bits, then its six counts.
void writeActivity(Writer& out, const ActivityFlags& a) {
  // The position in this list is the bit number in the file, so the order must stay the same as in
  // readActivity. A call with only downloaded (bit 0) and ranDoor (bit 8) set is stored as 1 + 256
  // = 257.
  const bool flags[] = {a.downloaded,  a.uploaded,     a.postedNetmail, a.joinedChat,
                        a.postedLocal, a.postedEcho,   a.timeLimitHit,  a.readMessages,
                        a.ranDoor,     a.browsedFiles, a.emsiSession};
  uint16_t bits = 0;
  for (size_t i = 0; i < std::size(flags); ++i) {
    if (flags[i]) bits = static_cast<uint16_t>(bits | (1u << i));
  }
  out.u16(bits);
  for (uint8_t count :
       {a.downloadCount, a.uploadCount, a.netmailCount, a.localCount, a.echoCount, a.doorCount}) {
    out.u8(count);
  }
}

ActivityFlags readActivity(Reader& in) {
  ActivityFlags a;
  const uint16_t bits = in.u16();
  bool* flags[] = {&a.downloaded,  &a.uploaded,     &a.postedNetmail, &a.joinedChat,
                   &a.postedLocal, &a.postedEcho,   &a.timeLimitHit,  &a.readMessages,
                   &a.ranDoor,     &a.browsedFiles, &a.emsiSession};
  // Bits 11 to 15 belong to no flag and are ignored.
  for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = (bits & (1u << i)) != 0;
  for (uint8_t* count : {&a.downloadCount, &a.uploadCount, &a.netmailCount, &a.localCount,
                         &a.echoCount, &a.doorCount}) {
    *count = in.u8();
  }
  return a;
}

std::string nameOfNumber(uint32_t number) {
  std::string digits = std::to_string(number);
  // Pads with zeros on the left: 12 has two digits, so six zeros go in front and the name holds
  // 00000012. The min keeps the subtraction from wrapping when a number has more than eight
  // digits.
  digits.insert(0, kNumberDigits - std::min(kNumberDigits, digits.size()), '0');
  return std::string(kKeptReportPrefix) + digits + std::string(kKeptReportSuffix);
}

// Writes the whole file into a work file no one else can see and gives it
// the name `path`, never replacing anything (80 when the name is taken).
Status publishWhole(Files& files, const ShortText& directory, const std::string& path,
                    const std::string& bytes) {
  FileHandle handle = kNoHandle;
  const Result<std::string> work = files.createWorkFile(directory.view(), &handle);
  if (!work.ok()) return work.status();
  Status result = writeAll(files, handle, bytes.data(), bytes.size());
  // The data must be durable before the file gets its name, or a crash could leave a named report
  // with missing contents.
  if (result.ok()) result = files.commit(handle);
  if (result.ok()) result = files.publish(handle, path);
  // The handle is closed after a failure as well, and before the work file is removed.
  const Status closed = files.close(handle);
  // An empty work name means there is no file to remove by name.
  if (!work->empty() && !result.ok()) files.remove(*work).ignore();
  // The earliest failure is the one reported; the close counts only when the steps before it went
  // well.
  return result.ok() ? closed : result;
}

}  // namespace

std::string encodeKeptReport(const KeptReport& kept) {
  Writer out;
  out.bytes() = std::string(kSignature);
  out.text(kept.keptAt);
  out.text(kept.reason);
  out.text(kept.areaId);
  out.text(kept.logPath);
  out.text(kept.nodeId);

  const CallerSession& call = kept.call;
  out.text(call.callerName);
  out.text(call.firstCallerName);
  out.text(call.sessionTime);
  out.text(call.offlineTime);
  out.text(call.sessionDate);
  out.text(call.listFileName);
  // Three flags share one byte: a dropped carrier on a VIP call gives 1 + 4 = 5.
  out.u8(static_cast<uint8_t>((call.carrierDropped ? 1 : 0) | (call.incomplete ? 2 : 0) |
                              (call.isVip ? 4 : 0)));
  out.u16(call.linesRead);
  writeActivity(out, call.activity);

  const ComposedReport& report = kept.report;
  out.u8(static_cast<uint8_t>(report.mailType));
  out.u8(static_cast<uint8_t>((report.echoed ? 1 : 0) | (report.crash ? 2 : 0) |
                              (report.killSent ? 4 : 0) | (report.isPrivate ? 8 : 0)));
  out.address(report.origin);
  out.address(report.destination);
  out.text(report.fromName);
  out.text(report.toName);
  out.text(report.subject);
  out.text(report.date);
  out.text(report.time);
  // The count goes ahead of the lines so that the decoder knows how many to read.
  out.u32(static_cast<uint32_t>(report.lines.size()));
  for (const ReportLine& line : report.lines) {
    out.u8(line.kludge ? 1 : 0);
    out.text(line.text);
  }
  // The check covers every byte so far, signature included. It is computed before u32 appends it,
  // so it does not cover itself.
  out.u32(crc32Bytes(out.bytes()));
  return std::move(out.bytes());
}

std::optional<KeptReport> decodeKeptReport(std::string_view bytes) {
  // At least 4 + 4 bytes must be there, which keeps the size subtraction below from wrapping.
  if (bytes.size() < kSignature.size() + kCheckSize || bytes.substr(0, 4) != kSignature) {
    return std::nullopt;
  }
  const std::string_view body = bytes.substr(0, bytes.size() - kCheckSize);
  // The check is compared before a single field is read, so ordinary damage is caught here and the
  // tests further down are a second line of defence.
  if (getLe32(reinterpret_cast<const uint8_t*>(bytes.data() + body.size())) != crc32Bytes(body)) {
    return std::nullopt;
  }
  Reader in(body.substr(kSignature.size()));
  KeptReport kept;
  kept.keptAt = in.text();
  kept.reason = in.text();
  kept.areaId = in.text();
  kept.logPath = in.text();
  kept.nodeId = in.text();

  CallerSession& call = kept.call;
  call.callerName = in.text();
  call.firstCallerName = in.text();
  call.sessionTime = in.text();
  call.offlineTime = in.text();
  call.sessionDate = in.text();
  call.listFileName = in.text();
  const uint8_t callFlags = in.u8();
  call.carrierDropped = (callFlags & 1) != 0;
  call.incomplete = (callFlags & 2) != 0;
  call.isVip = (callFlags & 4) != 0;
  call.linesRead = in.u16();
  call.activity = readActivity(in);

  ComposedReport& report = kept.report;
  const uint8_t mailType = in.u8();
  // Tested before the cast, so that no value above kNet enters the enum.
  if (mailType > static_cast<uint8_t>(MailType::kNet)) return std::nullopt;
  report.mailType = static_cast<MailType>(mailType);
  const uint8_t reportFlags = in.u8();
  report.echoed = (reportFlags & 1) != 0;
  report.crash = (reportFlags & 2) != 0;
  report.killSent = (reportFlags & 4) != 0;
  report.isPrivate = (reportFlags & 8) != 0;
  report.origin = in.address();
  report.destination = in.address();
  report.fromName = in.text();
  report.toName = in.text();
  report.subject = in.text();
  report.date = in.text();
  report.time = in.text();
  const uint32_t lineCount = in.u32();
  // Each line takes two bytes at least: a count beyond what is left is damage.
  if (!in.ok() || lineCount > body.size() / 2) return std::nullopt;
  // The bound above also limits this allocation: a body of 1000 bytes admits a count of 500 at
  // most.
  report.lines.reserve(lineCount);
  for (uint32_t i = 0; i < lineCount && in.ok(); ++i) {
    const uint8_t kind = in.u8();
    ShortText text = in.text();
    // Only 0 (plain line) and 1 (kludge) are ever written.
    if (kind > 1) return std::nullopt;
    report.lines.push_back({kind == 1, std::move(text)});
  }
  // Bytes left behind the last line are refused just like a field that ran short.
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  return kept;
}

uint32_t keptReportNumber(std::string_view name) {
  const size_t length = kKeptReportPrefix.size() + kNumberDigits + kKeptReportSuffix.size();
  // The exact length (5 + 8 + 4 = 17) ensures that prefix, digits and suffix cannot overlap and
  // that the loop below sees eight characters.
  if (name.size() != length || !startsWithIgnoringCase(name, kKeptReportPrefix) ||
      !endsWithIgnoringCase(name, kKeptReportSuffix)) {
    return 0;
  }
  uint32_t number = 0;
  for (char c : name.substr(kKeptReportPrefix.size(), kNumberDigits)) {
    if (c < '0' || c > '9') return 0;
    // Eight digits reach 99999999 at most, which fits 32 bits.
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

std::vector<std::string> listKeptReports(Files& files, const ShortText& programDir) {
  std::vector<std::pair<uint32_t, std::string>> found;
  FindState search;
  search.namesOnly = true;
  // The directory and the name are joined as they stand, so programDir must already end with its
  // separator.
  const std::string pattern = programDir.str() + std::string(kKeptReportPrefix) + "*" +
                              std::string(kKeptReportSuffix);
  // Whichever status ends the search, the paths found up to then are returned.
  for (Status step = files.findFirst(pattern, 0, &search); step.ok();
       step = files.findNext(&search)) {
    const DirEntry& entry = *search.current();
    if ((entry.attributes & kAttrDirectory) != 0) continue;
    // The pattern also matches names such as kept-old.rpt, which give 0 and are skipped. So is
    // kept-00000000.rpt, as 0 means no number; numbering starts at 1.
    if (const uint32_t number = keptReportNumber(entry.name)) {
      found.emplace_back(number, programDir.str() + entry.name);
    }
  }
  // Pairs compare by number first, so the order does not depend on how the directory lists its
  // entries.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

Result<std::string> keepReport(Files& files, const ShortText& programDir, const KeptReport& kept) {
  const std::string bytes = encodeKeptReport(kept);
  uint32_t number = 1;
  for (const std::string& path : listKeptReports(files, programDir)) {
    const size_t slash = path.find_last_of("/\\");
    // With 3 and 7 kept, number goes from 1 to 4 and then to 8. The gap is not filled, so the new
    // report sorts behind those already waiting.
    number = std::max(number, keptReportNumber(path.substr(slash + 1)) + 1);
  }
  Status result;
  for (int attempt = 0; attempt < kNameTries; ++attempt, ++number) {
    const std::string path = programDir.str() + nameOfNumber(number);
    result = publishWhole(files, programDir, path, bytes);
    if (result.ok()) return path;
    // Only a taken name is worth another try, with the next number. Other failures end the loop at
    // once, and after kNameTries taken names the caller gets kFileExists.
    if (result.code() != errc::kFileExists) break;
  }
  return result;
}

Result<KeptReport> loadKeptReport(Files& files, std::string_view path) {
  const Result<FileHandle> opened = files.open(path, kModeReadDenyNone);
  if (!opened.ok()) return opened.status();
  std::string bytes;
  Status result;
  const Result<uint64_t> size = files.size(*opened);
  if (!size.ok()) {
    result = size.status();
  } else if (*size > kMaxKeptReportBytes) {
    result = Status(kDamagedKeptReport);
  } else {
    // Reached only when the size is within kMaxKeptReportBytes, so a huge file never causes a huge
    // allocation.
    bytes.resize(*size);
    result = readInto(files, *opened, bytes);
  }
  // Closed before the result is looked at, so that no path out of here leaves the handle open.
  files.close(*opened).ignore();
  if (!result.ok()) return result;
  std::optional<KeptReport> kept = decodeKeptReport(bytes);
  if (!kept) return Status(kDamagedKeptReport);
  return std::move(*kept);
}

Result<std::string> setAsideKeptReport(Files& files, std::string_view path) {
  // The path must end in kKeptReportSuffix, as those from listKeptReports do: the last four
  // characters are cut off without a look at them.
  const std::string_view stem = path.substr(0, path.size() - kKeptReportSuffix.size());
  Status result;
  for (int attempt = 1; attempt <= kNameTries; ++attempt) {
    // For kept-00000012.rpt the tries are kept-00000012.bad, then .bad2 and so on up to .bad16.
    // None of these ends in .rpt, so listKeptReports does not return them.
    const std::string target = std::string(stem) + std::string(kDamagedKeptSuffix) +
                               (attempt == 1 ? std::string() : std::to_string(attempt));
    // A rename never replaces: 5 when the name is taken.
    result = files.rename(path, target);
    if (result.ok()) return target;
    if (result.code() != errc::kAccessDenied) break;
  }
  return result;
}

std::string reportsWaitingText(size_t count) {
  // Only exactly 1 takes the singular; 0 gives "0 reports waiting".
  return std::to_string(count) + (count == 1 ? " report waiting" : " reports waiting");
}

}  // namespace kelto
