// HudsonBase: the MessageBase over a Hudson message base.
#ifndef KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_
#define KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_

#include <memory>

#include "msgbase/message_base.h"
#include "platform/platform.h"

namespace kelto {

// A new, unopened Hudson base; null when its buffers cannot be had.
std::unique_ptr<MessageBase> createHudsonBase(Platform& platform);

}  // namespace kelto

#endif  // KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_
