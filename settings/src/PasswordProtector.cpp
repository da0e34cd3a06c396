#ifdef _WIN32
#include "DpapiPasswordProtector.h"
#else
#include "settings/SodiumPasswordProtector.h"
#endif

namespace settings {

std::unique_ptr<PasswordProtector> makePlatformProtector()
{
#ifdef _WIN32
    return std::make_unique<DpapiPasswordProtector>();
#else
    return std::make_unique<SodiumPasswordProtector>(SodiumPasswordProtector::defaultKeyFolder(),
                                                     SodiumPasswordProtector::readMachineId());
#endif
}

}  // namespace settings
