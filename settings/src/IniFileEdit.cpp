#include "IniFileEdit.h"

#include "PrivateFolders.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <filesystem>
#include <system_error>

namespace settings {

bool editIniFile(const std::string& path, const std::function<bool(IniDocument&)>& edit)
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
        if (!edit(document))
            return true;
        // The user's configuration folder may not exist yet on a first save.
        const fs::path folder = file.parent_path();
        if (!folder.empty() && !fs::exists(folder, error)) {
#ifdef _WIN32
            fs::create_directories(folder, error);
#else
            makePrivateFolders(folder.string());
#endif
        }
        return text::replaceFileAtomically(file, document.toFileBytes());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace settings
