// The setting names of the command line and the commands they stand for.

#include "fleet/SettingNames.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

TEST(SettingNamesTest, EachNameIsOneOfTheWindowsCommandsInItsOrder)
{
    const auto& names = settingNames();
    const auto& table = commands::commandTable();
    // Fatal on a mismatch, because the loop below uses positions in the names as indexes into the
    // table.
    ASSERT_EQ(names.size(), table.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].name);
        // The addresses are compared, so command() has to hand back the table's own entry at the
        // same index; an equal copy would fail.
        EXPECT_EQ(&names[i].command(), &table[i]);
        // The field each name fills is one the window's command reads.
        bool readsValue = false;
        for (const commands::ParamSource& source : table[i].params) {
            readsValue = readsValue || source.control == names[i].valueControl;
            if (source.kind == commands::ParamSource::Kind::Base64Switch) {
                EXPECT_EQ(source.control, names[i].base64Control);
            }
        }
        EXPECT_TRUE(readsValue);
    }
}

TEST(SettingNamesTest, ListsComeInTheWindowsOrder)
{
    // Repeats and blanks fall away: "task, task,task-result" gives two settings. "all" brings
    // neither a second portrait nor the password, which is there because the list names it.
    const struct {
        const char* list;
        const char* settings;  // joined, or the unknown name
        bool known;
    } cases[] = {
        {"identify,heartbeat", "heartbeat, identify", true},
        {"task, task,task-result", "task, task-result", true},
        {"all", "heartbeat, task, task-result, photo, event, qrcode, identify, portrait", true},
        {"portrait,password,all",
         "password, heartbeat, task, task-result, photo, event, qrcode, identify, portrait", true},
        {"heartbeat,Heartbeat", "Heartbeat", false},
        {"heartbeat,", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const SettingListParse parse = parseSettingList(c.list);
        if (c.known) {
            EXPECT_FALSE(parse.unknownName);
            EXPECT_EQ(joinNames(parse.settings), c.settings);
        } else {
            // Presence comes first because the unknown name can itself be empty: "heartbeat," has
            // an empty name after its comma, so unknownName is set and holds "".
            ASSERT_TRUE(parse.unknownName);
            EXPECT_EQ(*parse.unknownName, c.settings);
        }
    }
    // The default differs from "all" by leaving out portrait; the password is in neither.
    EXPECT_EQ(joinNames(defaultSettings()), "heartbeat, task, task-result, photo, event, qrcode, identify");
}

}  // namespace
}  // namespace fleet
