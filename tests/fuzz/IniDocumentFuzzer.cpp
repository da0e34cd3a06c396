// The settings file editor: read any file, write a value to every key it holds
// (and to the keys the tool itself uses), and the written file must read back
// with exactly those values, and write back unchanged.

#include "FuzzCheck.h"
#include "settings/IniDocument.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Name = std::pair<std::string, std::string>;  // section, key

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Names a line-based file can hold at all: no line break, no blanks at either
// end, a key that cannot be taken for a comment, a section line or a value,
// a section name that holds no ']'.
bool representable(std::string_view section, std::string_view key) {
    const auto plain = [](std::string_view name) {
        return name.find_first_of("\r\n") == std::string_view::npos && trim(name) == name;
    };
    return plain(section) && plain(key) && section.find(']') == std::string_view::npos &&
           key.find('=') == std::string_view::npos &&
           (key.empty() || (key.front() != ';' && key.front() != '#' && key.front() != '['));
}

// Every name that looks like a key of a section in the file: a rough reading
// that only proposes names; the editor's own reading is what gets checked.
std::vector<Name> namesIn(const std::string& text) {
    std::vector<Name> names;
    std::string section;
    bool inSection = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = std::string(trim(line.substr(1, line.find(']') - 1)));
            inSection = true;
        } else if (const std::size_t equals = line.find('='); inSection && equals != std::string_view::npos) {
            names.emplace_back(section, std::string(trim(line.substr(0, equals))));
        }
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string file = input.ConsumeRandomLengthString(4096);

    std::vector<Name> names = namesIn(text::decodeFileBytes(file).text);
    // The names the tool writes, so that sections and keys get added too.
    names.insert(names.end(), {{"IP", "IP"}, {"config", "pass"}, {"config", "事件回调"}, {"Config", "HeartBeat"}});

    settings::IniDocument document = settings::IniDocument::fromFileBytes(file);
    std::map<Name, std::string> expected;  // by folded names
    for (const auto& [section, key] : names) {
        if (!representable(section, key)) continue;
        // The tool writes UTF-8 text; a line break inside it is written as a blank.
        const std::string value = text::decodeUtf8Lossy(input.ConsumeRandomLengthString(64));
        document.setValue(section, key, value);
        std::string readBack = value;
        std::replace_if(readBack.begin(), readBack.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        expected[{folded(section), folded(key)}] = readBack;
    }

    const std::string written = document.toFileBytes();
    const settings::IniDocument reread = settings::IniDocument::fromFileBytes(written);
    for (const auto& [name, value] : expected) {
        FUZZ_CHECK(document.value(name.first, name.second) == value);
        FUZZ_CHECK(reread.value(name.first, name.second) == value);
    }
    FUZZ_CHECK(reread.toFileBytes() == written);
    return 0;
}
