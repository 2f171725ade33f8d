/*
 * Picks the checker by the store's run-time type; a store of no known type yields kInvalidFunction
 * and leaves the problem list untouched.
 */
#include "msgbase/message_base_check.h"

#include "msgbase/hudson/hudson_base_check.h"
#include "msgbase/jam/jam_base_check.h"
#include "msgbase/netmail/fido_msg_dir_check.h"

namespace kelto {

Status checkMessageBase(MessageBase& base, CheckProblems& problems, CheckScope scope) {
  if (auto* hudson = dynamic_cast<HudsonBase*>(&base)) {
    return checkHudsonBase(*hudson, problems, scope);
  }
  if (auto* jam = dynamic_cast<JamBase*>(&base)) return checkJamBase(*jam, problems, scope);
  // The scope is not handed on, so both scopes run the same netmail check.
  if (auto* netmail = dynamic_cast<FidoMsgDir*>(&base)) return checkFidoMsgDir(*netmail, problems);
  return Status(errc::kInvalidFunction);
}

}  // namespace kelto
