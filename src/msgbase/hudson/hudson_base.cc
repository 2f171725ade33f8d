#include "msgbase/hudson/hudson_base.h"

namespace kelto {

std::unique_ptr<MessageBase> createHudsonBase(Platform&) { return nullptr; }

}  // namespace kelto
