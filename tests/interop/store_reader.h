// Reads the messages of a store back through its own read side, as Kelto's
// stores (HudsonBase, JamBase, FidoMsgDir) offer it, over the real files.
#ifndef KELTO_TESTS_INTEROP_STORE_READER_H_
#define KELTO_TESTS_INTEROP_STORE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelto::testing {

struct StoredMessage {
  int32_t number = 0;
  std::string from, to, subject;
  bool isPrivate = false, isCrash = false, isKillSent = false, isSent = false;
  std::vector<std::string> lines;  // control lines first (with character 1)
};

// Every message of the area `areaId` (H + board + directory, J + base path,
// F + directory), in number order. False with `error` set when the store
// does not open.
bool readArea(const std::string& areaId, std::vector<StoredMessage>& messages, std::string& error);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_INTEROP_STORE_READER_H_
