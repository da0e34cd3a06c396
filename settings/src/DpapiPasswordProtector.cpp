#include "DpapiPasswordProtector.h"

#include "ProtectedForm.h"

#include <stdexcept>

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

namespace settings {

namespace {

// Releases the buffer that DPAPI allocates for its output.
struct LocalBlob {
    DATA_BLOB blob{};
    ~LocalBlob() { LocalFree(blob.pbData); }
};

}  // namespace

std::string DpapiPasswordProtector::protect(const std::string& password)
{
    if (password.empty())
        return {};
    DATA_BLOB input{static_cast<DWORD>(password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    LocalBlob output;
    if (!CryptProtectData(&input, L"CallbackSetup", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output.blob))
        throw std::runtime_error("password protection failed");

    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringA(output.blob.pbData, output.blob.cbData, flags, nullptr, &length))
        throw std::runtime_error("password protection failed");
    std::string base64(length, '\0');
    if (!CryptBinaryToStringA(output.blob.pbData, output.blob.cbData, flags, base64.data(),
                              &length))
        throw std::runtime_error("password protection failed");
    base64.resize(length);
    return std::string(detail::dpapiScheme) + base64;
}

std::optional<std::string> DpapiPasswordProtector::unprotect(const std::string& stored)
{
    if (!stored.starts_with(detail::protectedMarker))
        return stored;
    if (!stored.starts_with(detail::dpapiScheme))
        return std::nullopt;
    const std::string base64 = stored.substr(detail::dpapiScheme.size());

    DWORD size = 0;
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()),
                              CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
        return std::nullopt;
    std::string sealed(size, '\0');
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()),
                              CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(sealed.data()), &size,
                              nullptr, nullptr))
        return std::nullopt;

    DATA_BLOB input{size, reinterpret_cast<BYTE*>(sealed.data())};
    LocalBlob output;
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &output.blob))
        return std::nullopt;
    std::string password(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
    SecureZeroMemory(output.blob.pbData, output.blob.cbData);
    return password;
}

}  // namespace settings
