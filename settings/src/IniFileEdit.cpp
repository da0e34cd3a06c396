#include "IniFileEdit.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <filesystem>
#include <system_error>

namespace settings {

bool editIniFile(const std::string& path, const std::function<void(IniDocument&)>& edit)
{
    namespace fs = std::filesystem;
    if (path.empty())
        return false;
    try {
        const fs::path file = text::pathFromUtf8(path);
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        std::string existing;
        if (fs::exists(status)) {
            if (!fs::is_regular_file(status))
                return false;
            std::optional<std::string> bytes = text::readFileBytes(file);
            if (!bytes)
                return false;
            existing = std::move(*bytes);
        }
        IniDocument document = IniDocument::fromFileBytes(existing);
        edit(document);
        return text::replaceFileAtomically(file, document.toFileBytes());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace settings
