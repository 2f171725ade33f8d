// Feeds arbitrary bytes to the reader of kept reports, with the check that
// every kept-report file ends with put behind them, so that the fuzzer
// reaches the fields rather than stopping at the check.
//
// Whatever the bytes, decoding never reads past them, and a report that
// decodes comes back as itself when it is written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/kept_reports.h"
#include "shared/coding.h"
#include "shared/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  uint8_t check[4];
  putLe32(check, crc32Bytes(bytes));
  bytes.append(reinterpret_cast<const char*>(check), sizeof check);
  const std::optional<KeptReport> kept = decodeKeptReport(bytes);
  if (!kept) return 0;
  const std::optional<KeptReport> again = decodeKeptReport(encodeKeptReport(*kept));
  if (!again || !(*again == *kept)) {
    std::fprintf(stderr, "kept_report_fuzzer: a decoded report did not come back as itself\n");
    std::abort();
  }
  return 0;
}
