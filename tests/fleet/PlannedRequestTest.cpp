// The request a setting would send, shown before a run: exact but for the passwords.

#include "fleet/PlannedRequest.h"
#include "fleet/TerminalRun.h"

#include <gtest/gtest.h>

namespace fleet {
namespace {

FieldMap fields()
{
    FieldMap made;
    made.setText(commands::deviceIpControl, "127.0.0.2");
    made.setText("pass", "p&ss word");
    made.setText("newPass", "n3w");
    made.setText("heartEdit", "http://10.0.0.1:8888/heart");
    made.setText(commands::intervalControl, "10");
    return made;
}

TEST(PlannedRequestTest, ShowsTheRequestWithPasswordsHidden)
{
    const PlannedRequest heartbeat = planRequest(*findSetting("heartbeat"), fields());
    ASSERT_TRUE(heartbeat.text) << heartbeat.problem;
    const std::string& text = *heartbeat.text;
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "POST /setDeviceHeartBeat HTTP/1.0");
    EXPECT_NE(text.find("Host: 127.0.0.2:8090\r\n"), std::string::npos);
    const std::string body = text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "pass=***&url=http://10.0.0.1:8888/heart&interval=10");
    // The header keeps the length of what would really be sent.
    const std::string realBody =
        device::encodeFormBody({"pass=p&ss word", "url=http://10.0.0.1:8888/heart", "interval=10"});
    EXPECT_NE(text.find("Content-Length: " + std::to_string(realBody.size()) + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("word"), std::string::npos);

    const PlannedRequest password = planRequest(*findSetting("password"), fields());
    ASSERT_TRUE(password.text);
    EXPECT_EQ(password.text->substr(password.text->find("\r\n\r\n") + 4), "oldPass=***&newPass=***");
}

TEST(PlannedRequestTest, SaysWhyNothingWouldBeSent)
{
    FieldMap badInterval = fields();
    badInterval.setText(commands::intervalControl, "0");
    EXPECT_FALSE(planRequest(*findSetting("heartbeat"), badInterval).text);
    EXPECT_EQ(planRequest(*findSetting("heartbeat"), badInterval).problem, commands::msgIntervalOutOfRange);

    FieldMap noAddress = fields();
    noAddress.setText(commands::deviceIpControl, "");
    EXPECT_FALSE(planRequest(*findSetting("task"), noAddress).text);
}

}  // namespace
}  // namespace fleet
