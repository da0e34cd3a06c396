#include "settings/SettingsFile.h"

#include "settings/IniDocument.h"

#include "IniFileEdit.h"
#include "RowWriting.h"

#include "text/FileBytes.h"
#include "text/Utf8.h"

#include "text/IntegerConversion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace settings {

namespace {

namespace fs = std::filesystem;

// Unchecked exactly when the value is a whole number equal to zero; anything
// else, an empty value included, leaves the box checked.
bool switchChecked(std::string_view stored)
{
    const std::optional<std::int32_t> number = text::tryParseInteger(stored);
    return !(number && *number == 0);
}

}  // namespace

const std::array<SettingRow, 13>& settingRows()
{
    static const std::array<SettingRow, 13> rows{{
        {"IP", "IP", "IP", RowKind::Text},
        {"pass", "密码", "pass", RowKind::Password},
        {"pass", "新密码", "newPass", RowKind::Password},
        {"Base64Enable", "注册", "ImgBase64Enable", RowKind::Switch},
        {"Base64Enable", "识别", "identifyBase64Enable", RowKind::Switch},
        {"config", "心跳回调地址", "heartEdit", RowKind::Text},
        {"config", "获取任务回调", "TaskInterfaceEdit", RowKind::Text},
        {"config", "任务结果回调", "TaskProcessingResultsEdit", RowKind::Text},
        {"config", "设备拍照回调", "ImgRegCallBackEdit", RowKind::Text},
        {"config", "事件回调", "eventCallBackEdit", RowKind::Text},
        {"config", "二维码回调", "QRCodeCallbackEdit", RowKind::Text},
        {"config", "识别回调", "IdentifyCallBackEdit", RowKind::Text},
        {"config", "人像采集回调", "RegisterCallbackUrlEdit", RowKind::Text},
    }};
    return rows;
}

LoadOutcome loadSettings(const std::string& path, PasswordProtector& protector, UnopenedPassword unopened)
{
    LoadOutcome outcome;
    std::error_code error;
    const fs::path file = text::pathFromUtf8(path);
    if (path.empty() || !fs::is_regular_file(file, error))
        return outcome;  // a folder of that name counts as no file
    outcome.fileFound = true;

    try {
        // A file that exists but cannot be read loads like an empty one.
        const IniDocument document =
            IniDocument::fromFileBytes(text::readFileBytes(file).value_or(std::string()));
        for (const SettingRow& row : settingRows()) {
            const std::optional<std::string> stored = document.value(row.section, row.key);
            SettingValue value;
            switch (row.kind) {
            case RowKind::Text:
                // Whole, however long: a URL cut here would be sent cut.
                value.text = stored.value_or(std::string());
                break;
            case RowKind::Switch:
                value.checked = !stored || switchChecked(*stored);
                break;
            case RowKind::Password: {
                const std::optional<std::string> password =
                    stored ? protector.unprotect(*stored) : std::string();
                if (!password) {
                    outcome.failed = true;
                    if (unopened == UnopenedPassword::StopLoading) return outcome;
                    outcome.unopenedPasswords.push_back(row.control);
                    break;
                }
                value.text = *password;
                break;
            }
            }
            outcome.values.push_back(std::move(value));
        }
    } catch (const std::exception&) {
        outcome.failed = true;
    }
    return outcome;
}

void applyLoadedSettings(const LoadOutcome& loaded, const FieldTarget& target)
{
    const auto& rows = settingRows();
    for (std::size_t i = 0; i < loaded.values.size() && i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        if (std::find(loaded.unopenedPasswords.begin(), loaded.unopenedPasswords.end(), row.control) !=
            loaded.unopenedPasswords.end())
            continue;
        if (row.kind == RowKind::Switch)
            target.setChecked(row.control, loaded.values[i].checked);
        else
            target.setText(row.control, loaded.values[i].text);
    }
}

namespace detail {

void writeRow(IniDocument& document, const SettingRow& row, const SettingValue& value,
              PasswordProtector& protector)
{
    switch (row.kind) {
    case RowKind::Text:
        document.setValue(row.section, row.key, value.text);
        break;
    case RowKind::Switch:
        document.setValue(row.section, row.key, value.checked ? "1" : "0");
        break;
    case RowKind::Password:
        document.setValue(row.section, row.key, protector.protect(value.text));
        break;
    }
}

}  // namespace detail

bool saveSettings(const std::string& path, const std::vector<SettingValue>& values,
                  PasswordProtector& protector)
{
    const auto& rows = settingRows();
    if (values.size() != rows.size())
        return false;

    // A password that cannot be protected throws: nothing is written.
    return editIniFile(path, [&](IniDocument& document) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!values[i].keepStored)
                detail::writeRow(document, rows[i], values[i], protector);
        }
        return true;
    });
}

}  // namespace settings
