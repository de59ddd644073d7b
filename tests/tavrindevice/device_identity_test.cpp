/*
 * Table-driven tests of the device identity parsers. parse_sn_reply turns a serial-number reply
 * into a DeviceInfo for PORT, or into nothing. parse_fw_version turns a version reply into a
 * five-byte version string or unknow. unidentified_device_info gives an empty record under the
 * port's key. The PrintTo overloads make gtest show each case as its quoted reply.
 */
#include "tavrindevice/device/device_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/debug_quote.h"

namespace {

using tavrincomm::UsbSP;
using tavrindevice::Coded;
using tavrindevice::DeviceInfo;

const tavrincomm::DevConnType PORT = UsbSP{"/dev/ttyUSB3", {0x1A86, 0x7523, std::nullopt, "M", "P"}};

struct SnCase {
    std::string reply;
    // A prefix also marks the outcome: when it is absent the reply must give no record, and the
    // remaining fields are unused.
    std::optional<std::string> prefix;  // absent: no record
    std::string type_letter;
    std::string code;
    std::string device_id;
};

void PrintTo(const SnCase& c, std::ostream* os) { *os << common::debug_quote(c.reply); }

class SnReplyTest : public testing::TestWithParam<SnCase> {};

// Only prefix, kind and device_id come from the reply. Every record also carries the port's
// connection and key, identified set, device_id repeated in device_id_copy, fw_version unknow and
// no auxiliary texts.
TEST_P(SnReplyTest, ParsesIntoRecordOrNothing) {
    const SnCase& c = GetParam();
    std::optional<DeviceInfo> info = tavrindevice::parse_sn_reply(PORT, c.reply);
    if (!c.prefix) {
        EXPECT_FALSE(info.has_value());
        return;
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->prefix, *c.prefix);
    EXPECT_EQ(info->kind, tavrindevice::DevKind(Coded{c.code, "", c.type_letter}));
    EXPECT_EQ(info->device_id, c.device_id);
    EXPECT_EQ(info->device_id_copy, c.device_id);
    EXPECT_EQ(info->conn_type, PORT);
    EXPECT_EQ(info->conn_key, "UsbSP_/dev/ttyUSB3");
    EXPECT_EQ(info->fw_version, "unknow");
    EXPECT_FALSE(info->aux_text_1 || info->aux_text_2);
    EXPECT_TRUE(info->identified);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SnReplyTest,
    testing::Values(SnCase{"SN:AAA-S123-1111-2222-3333\r\n", "AAA", "S", "123", "1111-2222-3333"},
                    SnCase{"SN:ab-g7k2-x-y-z\r\n", "ab", "G", "7K2", "x-y-z"},
                    SnCase{"xx SN:AA-M001-5-6-7\r\n", "AA", "M", "001", "5-6-7"},
                    SnCase{"SN:SN:AA-Q123-1-2-3\r\n", "AA", "Q", "123", "1-2-3"},
                    SnCase{"SN:AB-S123-AB-1-2\r\n", "AB", "S", "123", "1-2"},
                    SnCase{"SN:-S123-a-b-c\r\n", "", "S", "123", "S123abc"},
                    SnCase{"SN:AB-S1234-1-2-3\r\n", "AB", "S", "123", "1-2-3"},
                    SnCase{"SN:ab-s1x2-1-2-3\r\n", "ab", "S", "1X2", "1-2-3"},
                    // Full Unicode upper-casing may lengthen the code.
                    SnCase{"SN:AB-s\xC3\x9F" "1-1-2-3\r\n", "AB", "S", "SS1", "1-2-3"},
                    // The same Unicode tables as port names: U+2C5F (Unicode 14) upper-cases to U+2C2F.
                    SnCase{"SN:AB-x\xE2\xB1\x9F-1-2-3\r\n", "AB", "X", "\xE2\xB0\xAF", "1-2-3"},
                    SnCase{"SN:AB-S12\xC3\xA9-1-2-3\r\n", std::nullopt, "", "", ""},  // cut inside é
                    SnCase{"SN:AB-\xC3\xA9" "12-1-2-3\r\n", std::nullopt, "", "", ""},
                    SnCase{"SN:AB-S123-1-2\r\n", std::nullopt, "", "", ""},
                    SnCase{"SN:AB-S12-1-2-3\r\n", std::nullopt, "", "", ""},
                    SnCase{"SN:\r\n", std::nullopt, "", "", ""},
                    SnCase{"boot\r\n", std::nullopt, "", "", ""},
                    SnCase{"sn:AB-S123-1-2-3\r\n", std::nullopt, "", "", ""},
                    SnCase{"OK\r\n", std::nullopt, "", "", ""}));

struct FvCase {
    std::string reply;
    std::string version;
};

void PrintTo(const FvCase& c, std::ostream* os) { *os << common::debug_quote(c.reply); }

class FwVersionTest : public testing::TestWithParam<FvCase> {};

TEST_P(FwVersionTest, GivesFiveBytesOrUnknow) {
    // The first three bytes are skipped whatever they are, as XYZ123 shows. Line-end bytes can
    // become part of the version, as FV:12 and FV:Z show.
    EXPECT_EQ(tavrindevice::parse_fw_version(GetParam().reply), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Replies, FwVersionTest,
                         testing::Values(FvCase{"FV:123\r\n", "v0123"}, FvCase{"FV:A05\r\n", "v1005"},
                                         FvCase{"FV:a05\r\n", "v4205"}, FvCase{"FV:ERR\r\n", "v14RR"},
                                         FvCase{"FV:error\r\n", "unknow"}, FvCase{"FV:12\r\n", "v012\r"},
                                         FvCase{"FV:Z\r\n", "v35\r\n"}, FvCase{"XYZ123\n", "v0123"},
                                         FvCase{"V1\r\n", "unknow"}, FvCase{"", "unknow"},
                                         FvCase{"FV:\xE4\xB8\x80\r\n", "unknow"},
                                         FvCase{"FV:@12\r\n", "v0@12"},
                                         FvCase{"FV\xC3\xA9" "12\r\n", "unknow"},     // byte 3 inside é
                                         FvCase{"FV:12\xC3\xA9\r\n", "unknow"},        // byte 6 inside é
                                         FvCase{"FV:\xC3\xA9" "1\r\n", "v1401"}));  // é counts as one letter

TEST(UnidentifiedDeviceInfo, IsAnEmptyRecordUnderThePortKey) {
    // Only conn_type, conn_key and an empty coded kind are set; every other field keeps its
    // default, an empty fw_version included, and identified is false.
    DeviceInfo info = tavrindevice::unidentified_device_info(PORT);
    DeviceInfo expected;
    expected.conn_type = PORT;
    expected.kind = Coded{"", "", ""};
    expected.conn_key = "UsbSP_/dev/ttyUSB3";
    EXPECT_EQ(info, expected);
    EXPECT_TRUE(info.fw_version.empty());
    EXPECT_FALSE(info.identified);
}

}  // namespace
