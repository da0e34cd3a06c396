#ifdef _WIN32
#include "DpapiPasswordProtector.h"
#else
#include "settings/SodiumPasswordProtector.h"
#endif

namespace settings {

namespace {

std::unique_ptr<PasswordProtector> makeProtectorNow()
{
#ifdef _WIN32
    return std::make_unique<DpapiPasswordProtector>();
#else
    return std::make_unique<SodiumPasswordProtector>(SodiumPasswordProtector::defaultKeyFolder(),
                                                     SodiumPasswordProtector::readMachineId());
#endif
}

// Builds the platform's protector when a password is first protected or read
// back. Most starts store no password yet, and the window should not wait for
// the crypto library's set-up or the machine id before it shows.
class DeferredProtector : public PasswordProtector {
public:
    std::string protect(const std::string& password) override { return real().protect(password); }

    std::optional<std::string> unprotect(const std::string& stored) override
    {
        return real().unprotect(stored);
    }

private:
    PasswordProtector& real()
    {
        if (!real_)
            real_ = makeProtectorNow();
        return *real_;
    }

    std::unique_ptr<PasswordProtector> real_;
};

}  // namespace

std::unique_ptr<PasswordProtector> makePlatformProtector()
{
    return std::make_unique<DeferredProtector>();
}

}  // namespace settings
