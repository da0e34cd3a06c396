// When a setting counts as having a value, for the command line and the window alike.

#include "fleet/SettingChoice.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

TEST(SettingChoiceTest, ASettingHasAValueWhenItsOwnFieldHasOne)
{
    FieldMap fields;
    fields.setText("heartEdit", "http://10.0.0.5:8888/hb");
    fields.setText("pass", "60281957");  // the current password is no setting's value
    fields.setText("TaskInterfaceEdit", " ");
    fields.setChecked("ImgBase64Enable", true);  // nor is a switch

    const struct {
        const char* setting;
        bool hasValue;
    } cases[] = {
        {"heartbeat", true}, {"task", true},      {"password", false},
        {"photo", false},    {"task-result", false}, {"portrait", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(settingHasValue(*findSetting(c.setting), fields, {}), c.hasValue);
    }
}

TEST(SettingChoiceTest, APasswordThatCannotBeOpenedCountsAsAValue)
{
    const FieldMap empty;
    EXPECT_TRUE(settingHasValue(*findSetting("password"), empty, {"newPass"}));
    // Only the setting whose field it is: the current password is no URL.
    EXPECT_FALSE(settingHasValue(*findSetting("password"), empty, {"pass"}));
    EXPECT_FALSE(settingHasValue(*findSetting("heartbeat"), empty, {"pass", "newPass"}));
}

}  // namespace
}  // namespace fleet
