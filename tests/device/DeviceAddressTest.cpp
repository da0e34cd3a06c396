// The reading of a terminal's address as the operator writes it.

#include "device/DeviceAddress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace device {
namespace {

struct AddressCase {
    std::string text;
    AddressProblem problem;
    AddressKind kind = AddressKind::HostName;
    std::string canonical = {};
    std::string urlHost = {};
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class DeviceAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(DeviceAddressTest, ReadsCanonicalFormOrRefuses) {
    const AddressCase& c = GetParam();
    const DeviceAddressReading reading = readDeviceAddress(c.text);
    EXPECT_EQ(reading.problem, c.problem);
    ASSERT_EQ(reading.address.has_value(), c.problem == AddressProblem::None);
    if (!reading.address) return;
    EXPECT_EQ(reading.address->kind, c.kind);
    EXPECT_EQ(reading.address->canonical, c.canonical);
    EXPECT_EQ(reading.address->urlHost(), c.urlHost.empty() ? c.canonical : c.urlHost);
}

using P = AddressProblem;
using K = AddressKind;

INSTANTIATE_TEST_SUITE_P(
    Ipv4, DeviceAddressTest,
    ::testing::Values(
        AddressCase{"192.168.1.21", P::None, K::Ipv4, "192.168.1.21"},
        // Leading zeros are decimal, as the operator meant them, never octal.
        AddressCase{"192.168.1.021", P::None, K::Ipv4, "192.168.1.21"},
        AddressCase{"127.0.3.010", P::None, K::Ipv4, "127.0.3.10"},
        AddressCase{"010.000.001.009", P::None, K::Ipv4, "10.0.1.9"},
        AddressCase{"0.0.0.0", P::None, K::Ipv4, "0.0.0.0"},
        AddressCase{"255.255.255.255", P::None, K::Ipv4, "255.255.255.255"},
        AddressCase{"0000000192.168.1.1", P::None, K::Ipv4, "192.168.1.1"},
        // What a Chinese input method types: full-width digits and dots.
        AddressCase{"127。0。3。1", P::None, K::Ipv4, "127.0.3.1"},
        AddressCase{"１９２．１６８．１．０２１", P::None, K::Ipv4, "192.168.1.21"},
        AddressCase{"10｡0.0。１", P::None, K::Ipv4, "10.0.0.1"},
        // Digits and dots that are no address are never looked up.
        AddressCase{"127.0.3.300", P::InvalidIp}, AddressCase{"256.1.1.1", P::InvalidIp},
        AddressCase{"1.2.3.1000", P::InvalidIp}, AddressCase{"127.1", P::InvalidIp},
        AddressCase{"2130706433", P::InvalidIp}, AddressCase{"1.2.3", P::InvalidIp},
        AddressCase{"1.2.3.4.5", P::InvalidIp}, AddressCase{"1..2.3", P::InvalidIp},
        AddressCase{"1.2.3.4.", P::InvalidIp}, AddressCase{".1.2.3", P::InvalidIp},
        AddressCase{".", P::InvalidIp}, AddressCase{"127。0。3。300", P::InvalidIp},
        AddressCase{"99999999999999999999.1.1.1", P::InvalidIp},
        // Names ending in a number are read as addresses in C notation by
        // system resolvers; they are refused too.
        AddressCase{"0x7f.0.0.1", P::InvalidIp}, AddressCase{"0x7f000001", P::InvalidIp},
        AddressCase{"terminal.7", P::InvalidIp}, AddressCase{"10.0.0.0x1.", P::InvalidIp}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Ipv6AndNames, DeviceAddressTest,
    ::testing::Values(
        AddressCase{"::1", P::None, K::Ipv6, "::1", "[::1]"},
        AddressCase{"[::1]", P::None, K::Ipv6, "::1", "[::1]"},
        AddressCase{"FE80:0:0:0:0:0:0:1", P::None, K::Ipv6, "fe80::1", "[fe80::1]"},
        AddressCase{"fe80::1%1", P::None, K::Ipv6, "fe80::1%1", "[fe80::1%1]"},
        // A dual-stack socket's IPv4 caller is the IPv4 terminal.
        AddressCase{"::ffff:127.0.0.21", P::None, K::Ipv4, "127.0.0.21"},
        AddressCase{"localhost", P::None, K::HostName, "localhost"},
        AddressCase{"terminal-7.site.example", P::None, K::HostName, "terminal-7.site.example"},
        AddressCase{"门禁.example", P::None, K::HostName, "门禁.example"},
        AddressCase{"0x7g", P::None, K::HostName, "0x7g"},
        AddressCase{"", P::Empty},
        AddressCase{"127.0.0.1:8090", P::InvalidHost}, AddressCase{" 127.0.0.1", P::InvalidHost},
        AddressCase{"127.0.0.1/x", P::InvalidHost}, AddressCase{"user@host", P::InvalidHost},
        AddressCase{"[127.0.0.1]", P::InvalidHost}, AddressCase{"[::1]:8090", P::InvalidHost},
        AddressCase{"[[::1]]", P::InvalidHost}, AddressCase{"[::1", P::InvalidHost},
        AddressCase{"host\tname", P::InvalidHost}, AddressCase{"a:b", P::InvalidHost}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace device
