// Shared pieces of the JAM store tests.
#ifndef KELTO_TESTS_MSGBASE_JAM_JAM_TEST_UTIL_H_
#define KELTO_TESTS_MSGBASE_JAM_JAM_TEST_UTIL_H_

#include <unistd.h>

#include <cstdint>
#include <string>

namespace kelto::testing {

// Seconds since 1970 of a civil date and time (days-from-civil), to check
// stored dates independently of the store's own calendar code.
inline uint32_t civilSeconds(int y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0,
                             unsigned ss = 0) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  return static_cast<uint32_t>(days * 86400 + hh * 3600 + mm * 60 + ss);
}

// Makes `dir` the current directory for the life of the object (the spill
// file goes to the current directory).
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
    if (chdir(dir.c_str()) != 0) saved_.clear();
  }
  ~InDirectory() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) {
    }
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_JAM_JAM_TEST_UTIL_H_
