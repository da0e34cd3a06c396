#include "settings/SodiumPasswordProtector.h"

#include "settings/ConfigLocation.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"
#include "PrivateFolders.h"
#include "ProtectedForm.h"

#include <sodium.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

constexpr std::size_t keySize = crypto_secretbox_KEYBYTES;
static_assert(keySize == 32);
constexpr std::string_view keyContext = "CallbackSetup password key v1";

enum class KeyState { Ready, Missing, Unusable, Error };

bool readExactly(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads the key file. A key that others could read, that belongs to another
// user or that has the wrong size protects nothing, so it is not used.
KeyState readKeyFile(const std::string& path, std::uint8_t* key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing
            : errno == ELOOP   ? KeyState::Unusable
                               : KeyState::Error;
    struct stat info {};
    KeyState state = KeyState::Error;
    if (::fstat(fd, &info) == 0) {
        const bool sound = S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(keySize);
        state = !sound                          ? KeyState::Unusable
            : readExactly(fd, key, keySize) ? KeyState::Ready
                                                : KeyState::Error;
    }
    ::close(fd);
    return state;
}

// Writes a fresh random key beside the key file, then puts it in place in one
// step: link() when no key may be there yet, so two first saves at once keep
// the one that came first; rename() to replace an unusable key.
bool writeNewKeyFile(const std::string& folder, const std::string& path, bool replace)
{
    if (!makePrivateFolders(folder))
        return false;
    std::uint8_t key[keySize];
    randombytes_buf(key, keySize);
    const std::string temporary =
        path + ".tmp-" + std::to_string(randombytes_uniform(1000000000));
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        sodium_memzero(key, keySize);
        return false;
    }
    const std::string_view keyBytes(reinterpret_cast<const char*>(key), keySize);
    bool ok = ::fchmod(fd, 0600) == 0 && text::writeAll(fd, keyBytes) && ::fsync(fd) == 0;
    sodium_memzero(key, keySize);
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        if (replace)
            ok = ::rename(temporary.c_str(), path.c_str()) == 0;
        else
            ok = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    }
    ::unlink(temporary.c_str());
    return ok;
}

std::string trimmedFirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

SodiumPasswordProtector::SodiumPasswordProtector(std::string keyFolder, std::string machineId)
    : keyFolder_(std::move(keyFolder)), machineId_(std::move(machineId))
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

SodiumPasswordProtector::~SodiumPasswordProtector()
{
    sodium_memzero(key_.data(), key_.size());
}

std::string SodiumPasswordProtector::defaultKeyFolder()
{
    const std::string home = userConfigHome();
    return home.empty() ? std::string() : home + "/CallbackSetup";
}

std::string SodiumPasswordProtector::readMachineId()
{
    std::string id = trimmedFirstLine("/etc/machine-id");
    if (id.empty())
        id = trimmedFirstLine("/var/lib/dbus/machine-id");
    return id;
}

bool SodiumPasswordProtector::ensureKey(bool create)
{
    if (haveKey_)
        return true;
    if (keyFolder_.empty())
        return false;
    const std::string path = keyFolder_ + "/" + keyFileName;
    std::uint8_t fileKey[keySize];
    KeyState state = readKeyFile(path, fileKey);
    if (create && (state == KeyState::Missing || state == KeyState::Unusable)) {
        if (!writeNewKeyFile(keyFolder_, path, state == KeyState::Unusable))
            return false;
        state = readKeyFile(path, fileKey);
    }
    if (state != KeyState::Ready) {
        sodium_memzero(fileKey, keySize);
        return false;
    }
    // The key in use depends on both the file and this computer's id.
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, fileKey, keySize, key_.size());
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(keyContext.data()),
                              keyContext.size() + 1);  // with its terminating zero
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(machineId_.data()),
                              machineId_.size());
    crypto_generichash_final(&hash, key_.data(), key_.size());
    sodium_memzero(fileKey, keySize);
    sodium_memzero(&hash, sizeof hash);
    haveKey_ = true;
    return true;
}

std::string SodiumPasswordProtector::protect(const std::string& password)
{
    // An empty password has nothing to hide; storing it as is needs no key.
    if (password.empty())
        return {};
    if (!ensureKey(true))
        throw std::runtime_error("no key to protect the password");

    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(),
                       '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), nonce, key_.data());

    const auto variant = sodium_base64_VARIANT_ORIGINAL;
    std::string base64(sodium_base64_encoded_len(sealed.size(), variant), '\0');
    sodium_bin2base64(base64.data(), base64.size(), nonce, sealed.size(), variant);
    base64.resize(base64.size() - 1);  // the terminating zero
    return std::string(detail::sodiumScheme) + base64;
}

std::optional<std::string> SodiumPasswordProtector::unprotect(const std::string& stored)
{
    if (!stored.starts_with(detail::protectedMarker))
        return stored;
    if (!stored.starts_with(detail::sodiumScheme))
        return std::nullopt;  // protected on another system, e.g. by DPAPI
    const std::string_view base64 = std::string_view(stored).substr(detail::sodiumScheme.size());

    std::string sealed(base64.size(), '\0');
    std::size_t sealedSize = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(),
                          base64.data(), base64.size(), nullptr, &sealedSize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    if (!ensureKey(false))
        return std::nullopt;

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherSize = sealedSize - crypto_secretbox_NONCEBYTES;
    std::string password(cipherSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                   key_.data())
        != 0)
        return std::nullopt;
    return password;
}

}  // namespace settings
