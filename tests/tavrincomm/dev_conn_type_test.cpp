/*
 * Checks three things on connection descriptions. to_text gives a structural form with quoted,
 * escaped strings and optional fields shown as None or Some. conn_key gives the variant name, an
 * underscore and the port name byte for byte. Copying a DevConnType keeps every field, and every
 * absent one.
 */
#include "tavrincomm/enums/dev_conn_type.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrincomm;

// to_text prints these ids in decimal: 0x1A86 as 6790 and 0x7523 as 29987.
DevUsbPortInfo ch340() { return DevUsbPortInfo{0x1A86, 0x7523, std::nullopt, "M", "P"}; }

TEST(DevConnTypeText, StructuralForm) {
    EXPECT_EQ(to_text(DevConnType{UsbSP{"COM3", ch340()}}),
              R"(UsbSP("COM3", DevUsbPortInfo { vid: 6790, pid: 29987, serial_number: None, manufacturer: Some("M"), product: Some("P") }))");
    EXPECT_EQ(to_text(DevConnType{WiFiAP{"a\"b\\c\nd"}}), R"(WiFiAP("a\"b\\c\nd"))");
    EXPECT_EQ(to_text(DevConnType{Unknown{}}), "Unknown");
}

TEST(ConnKey, Table) {
    struct Case {
        DevConnType conn;
        std::string key;
    };
    const Case cases[] = {
        {UsbSP{"COM3", ch340()}, "UsbSP_COM3"},
        {UsbHID{"COM7", {}}, "UsbHID_COM7"},
        {WiFiSTA{"lab"}, "WiFiSTA_lab"},
        {WiFiAP{""}, "WiFiAP_"},
        {Unknown{}, "Unknown_"},
        {UsbSP{"", {}}, "UsbSP_"},
        {UsbSP{"COM3(x)", {}}, "UsbSP_COM3(x)"},
        {UsbSP{"a\"b\\c\nd", {}}, "UsbSP_a\"b\\c\nd"},
        {UsbSP{"a\xff(b", {}}, "UsbSP_a\xff(b"},
        {UsbSP{"/dev/ttyUSB0", ch340()}, "UsbSP_/dev/ttyUSB0"},
    };
    // Quotes, backslashes, newlines, brackets and non-UTF-8 bytes in the name pass into the key
    // unchanged; an empty name, or Unknown, leaves only the underscore.
    for (const Case& c : cases) EXPECT_EQ(conn_key(c.conn), c.key) << to_text(c.conn);
}

// Two ports with the same name but different USB ids, serial and texts must give the same key.
TEST(ConnKey, UsbFactsNeverReachTheKey) {
    DevUsbPortInfo other{1, 2, "serial", std::nullopt, "(weird) text\n"};
    EXPECT_EQ(conn_key(UsbSP{"COM3", ch340()}), conn_key(UsbSP{"COM3", other}));
}

TEST(DevConnTypeCopy, IsDeepAndKeepsAbsentTexts) {
    DevConnType copy;
    {
        DevConnType original = UsbSP{"COM9", DevUsbPortInfo{1, 2, "sn", "maker", "board"}};
        copy = original;
    }
    const auto& sp = std::get<UsbSP>(copy);
    EXPECT_EQ(sp.info.serial_number, "sn");
    EXPECT_EQ(sp.info.product, "board");
    DevConnType bare = UsbSP{"COM1", DevUsbPortInfo{}};
    DevConnType bare_copy = bare;
    EXPECT_FALSE(std::get<UsbSP>(bare_copy).info.manufacturer.has_value());
}

}  // namespace
