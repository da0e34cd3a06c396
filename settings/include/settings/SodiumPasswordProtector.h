#pragma once
// Password protection where the system has no per-user data-protection
// service: libsodium's secretbox (XSalsa20-Poly1305) with a random key kept in
// the user's own configuration folder and bound to this computer by mixing
// the machine id into it. Another account cannot read the key file, and a
// copy of it on another computer derives another key.

#ifndef _WIN32

#include "settings/SettingsFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace settings {

class SodiumPasswordProtector : public PasswordProtector {
public:
    // The key file is keyFolder/password.key, created on the first protect.
    SodiumPasswordProtector(std::string keyFolder, std::string machineId);
    ~SodiumPasswordProtector() override;

    SodiumPasswordProtector(const SodiumPasswordProtector&) = delete;
    SodiumPasswordProtector& operator=(const SodiumPasswordProtector&) = delete;

    // Throws std::runtime_error when no key can be read or created: a
    // password is never stored unprotected.
    std::string protect(const std::string& password) override;
    std::optional<std::string> unprotect(const std::string& stored) override;

    // "$XDG_CONFIG_HOME/CallbackSetup", or "$HOME/.config/CallbackSetup".
    static std::string defaultKeyFolder();
    // /etc/machine-id, else /var/lib/dbus/machine-id, else empty.
    static std::string readMachineId();

    static constexpr const char* keyFileName = "password.key";

private:
    bool ensureKey(bool create);

    std::string keyFolder_;
    std::string machineId_;
    std::array<std::uint8_t, 32> key_{};
    bool haveKey_ = false;
};

}  // namespace settings

#endif
