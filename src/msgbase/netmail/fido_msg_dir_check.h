// The consistency check of a netmail directory, writing nothing: message
// files shorter than a header, texts without their terminating zero byte,
// two files that DOS would take for one message (7.MSG beside 7.msg), and
// the work files of saves that never ended (which the next save removes).
#ifndef KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_CHECK_H_
#define KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_CHECK_H_

#include "msgbase/check_problem.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "platform/status.h"

namespace kelto {

// Checks the directory, which the caller has opened (openReadOnly).
// Appends what it finds to `problems` (nothing for a sound directory).
// Always 0: a message that cannot be read is a problem of its own.
Status checkFidoMsgDir(FidoMsgDir& dir, CheckProblems& problems);

}  // namespace kelto

#endif  // KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_CHECK_H_
