/*
 * Gives a detection test its scratch BBS directory, its records and one call that runs the log
 * scan over them. The constructor points the records at the scratch paths, the write helpers put
 * log, index and list there, and scan() hands it all to scanRaLog. The results stay in session,
 * screen, log and readError. Nothing here clears them between scans, so a case that needs a clean
 * start needs a new harness.
 */
#include "detect/detect_harness.h"

#include "detect/backward_reader.h"
#include "detect/log_scanner.h"
#include "fixtures/bbs_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {

int DetectHarness::openHandles(std::string_view name) const {
  // Works on call counts: 0 means as many closes as opens, 1 a handle left open.
  return files.calls(FileOp::kOpen, name) - files.calls(FileOp::kClose, name);
}

DetectHarness::DetectHarness() {
  screen.setAttribute(3);  // as the run leaves it after the banner
  takeReaderError();       // shared by all readers: start each test clean
  dir.makeDirectory("ra");
  environment.programDir = dir.path() + "kelto/";
  environment.raDir = dir.path() + "ra/";
  raConfig.logPath = dir.path() + "ra/RA.LOG";
  raConfig.userIndexDir = dir.path() + "ra";
}

void DetectHarness::writeLog(const std::vector<std::string>& lines) const {
  writeRaFile("RA.LOG", fixtures::crlfLines(lines));
}

void DetectHarness::writeRaFile(std::string_view name, std::string_view bytes) const {
  dir.write("ra/" + std::string(name), bytes);
}

void DetectHarness::writeUserIndex(const std::vector<std::string>& names) const {
  std::vector<fixtures::UserIndexRecord> records;
  for (const std::string& name : names) records.push_back(fixtures::userRecord(name));
  writeRaFile("USERSIDX.BBS", fixtures::buildUserIndex(records));
}

void DetectHarness::writeVipList(const std::vector<std::string>& lines) const {
  writeRaFile("VIP.CTL", fixtures::crlfLines(lines));
}

bool DetectHarness::scan() {
  return scanRaLog(platform, log, options, environment, config, raConfig, session, &readError);
}

const ScreenLine* findLine(const RecordingScreen& screen, std::string_view part) {
  for (const ScreenLine& line : screen.lines())
    if (line.text.find(part) != std::string::npos) return &line;
  return nullptr;
}

size_t countLines(const RecordingScreen& screen, std::string_view part) {
  size_t n = 0;
  for (const ScreenLine& line : screen.lines())
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

std::string raLine(std::string_view time, std::string_view text, char mark) {
  // With an eight-character time the text starts at column 13, counted from 1.
  return std::string(1, mark) + " " + std::string(time) + "  " + std::string(text);
}

}  // namespace kelto::testing
