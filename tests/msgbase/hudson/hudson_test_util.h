// Helpers shared by the Hudson base tests: a base over a scratch directory,
// raw looks at its files, and whole-directory snapshots.
#ifndef KELTO_TESTS_MSGBASE_HUDSON_HUDSON_TEST_UTIL_H_
#define KELTO_TESTS_MSGBASE_HUDSON_HUDSON_TEST_UTIL_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"

namespace kelto::testing {

// Every file in `dir` by name, with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

inline uint16_t u16At(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

inline hudson::HudsonInfo infoOf(const std::string& bytes) {
  return hudson::decodeInfo(reinterpret_cast<const uint8_t*>(bytes.data()));
}

inline hudson::HudsonHeader headerAt(const std::string& bytes, size_t index) {
  return hudson::decodeHeader(
      reinterpret_cast<const uint8_t*>(bytes.data() + index * hudson::kHeaderSize));
}

// The area path of board `board` in host directory `dir`.
inline std::string areaPath(int board, const std::string& dir) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", board);
  return number + dir;
}

// A created and opened base; fails the test when it cannot be opened.
inline std::unique_ptr<HudsonBase> openBase(Files& files, System& system, int board,
                                            const std::string& dir, Status* opened = nullptr) {
  std::unique_ptr<HudsonBase> base = HudsonBase::create(files, system);
  base->setAreaPath(areaPath(board, dir));
  const Status status = base->open();
  if (opened) *opened = status;
  return base;
}

// Composes and saves a local message; returns the save's code.
inline Status postLocal(HudsonBase& base, const std::string& to, const std::string& subject,
                        const std::string& body) {
  base.setMailType(MailType::kLocal);
  base.beginNewMessage();
  base.writeText(body);
  base.setFrom("Kelto");
  base.setTo(to);
  base.setSubject(subject);
  base.setLocal(true);
  return base.saveNewMessage();
}

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_HUDSON_HUDSON_TEST_UTIL_H_
