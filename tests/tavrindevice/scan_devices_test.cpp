/*
 * Drives tavrindevice::scan_devices against simulated serial devices and checks two things: the
 * map it returns, keyed by conn_key, and the commands each device was sent. The helpers build the
 * records a scan is expected to give. unidentified is a USB serial connection with an empty Coded
 * kind, and identified adds the fields parsed from the serial-number and version replies. The
 * parameterised fixture runs each scan twice: over pseudo-terminals on the system clock, and over
 * in-memory links on a fake clock. The cost and listing tests use their own backends to check
 * timing and the thread the port list is made on.
 */
#include "tavrindevice/device/conn_adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

using namespace std::chrono_literals;
using tavrindevice::Coded;
using tavrindevice::DeviceInfo;
using tavrindevice::DeviceMap;
using testing_support::Reply;
using testing_support::SimBackend;
using testing_support::SimDevice;

// Passed as the version commands; the expected traffic below shows S-type devices asked with the
// first and the G and M types with the second.
const std::array<std::string, 2> VERSION_COMMANDS{"?FV\n", "$FV\n"};

// Each scan sends $SN\n first and has a 1 s scan timeout; every test goes through here so they
// share these arguments.
DeviceMap scan(serial::Backend& backend) { return tavrindevice::scan_devices(backend, "$SN\n", VERSION_COMMANDS, 1s); }

tavrincomm::DevConnType usb_serial(const std::string& name, const serial::UsbPortDescription& usb) {
    return tavrincomm::UsbSP{name, {usb.vid, usb.pid, usb.serial_number, usb.manufacturer, usb.product}};
}

// conn_key, the key of the result map, is "UsbSP_" plus the port name, and the USB ids default to
// those the fixture's add uses.
DeviceInfo unidentified(const std::string& name, const serial::UsbPortDescription& usb = testing_support::CP2102) {
    DeviceInfo info;
    info.conn_type = usb_serial(name, usb);
    info.kind = Coded{};
    info.conn_key = "UsbSP_" + name;
    return info;
}

// device_id and device_id_copy both take the same id, and fw_version is the formatted form, e.g. a
// reply of FV:123 is expected as v0123.
DeviceInfo identified(const std::string& name, const serial::UsbPortDescription& usb, std::string prefix,
                      std::string type_letter, std::string code, std::string device_id, std::string fw_version) {
    DeviceInfo info = unidentified(name, usb);
    info.kind = Coded{std::move(code), "", std::move(type_letter)};
    info.device_id = device_id;
    info.device_id_copy = std::move(device_id);
    info.prefix = std::move(prefix);
    info.fw_version = std::move(fw_version);
    info.identified = true;
    return info;
}

// Starts from SimDevice::silent and adds a reply for one command only.
std::shared_ptr<SimDevice> answering(std::string command, Reply reply) {
    auto device = SimDevice::silent();
    device->answer(std::move(command), std::move(reply));
    return device;
}

enum class Transport { Pty, Memory };

// The same scans over devices on pseudo-terminals (the real Qt serial code) and on in-memory links.
class ScanDevicesTest : public testing::TestWithParam<Transport> {
protected:
    // In-memory ports are named /dev/ttySIM0, /dev/ttySIM1 and so on, counted per fixture, while
    // pty names come from the backend.
    std::string add(std::shared_ptr<SimDevice> device, serial::UsbPortDescription usb = testing_support::CP2102) {
        if (GetParam() == Transport::Pty) return backend.add_pty_device(std::move(device), std::move(usb));
        std::string name = "/dev/ttySIM" + std::to_string(memory_ports_++);
        backend.add_memory_device(name, std::move(device), std::move(usb));
        return name;
    }

    // Declared before backend so it is built before backend binds to it in Memory runs; Pty runs
    // use the system clock instead.
    testing_support::FakeClock fake_clock;
    SimBackend backend{GetParam() == Transport::Memory ? static_cast<common::Clock&>(fake_clock)
                                                       : common::system_clock()};

private:
    int memory_ports_ = 0;
};

// Besides the identified devices, the silent, held, slow, non-UTF-8, split-reply and unopenable
// USB ports each keep an unidentified record. The OK and boot repliers and the two non-USB listed
// ports get none, which the size check enforces: 15 ports, 11 records.
TEST_P(ScanDevicesTest, KeepsOneRecordPerUsbPortThatAnsweredOrStayedSilent) {
    const auto ch340 = testing_support::usb_ids(0x1A86, 0x7523);
    auto s_device = SimDevice::company("SN:AAA-S123-1111-2222-3333\r\n", "FV:123\r\n");
    auto g_device = SimDevice::company("SN:ab-g7k2-x-y-z\r\n", "FV:A05\r\n");
    // Text before SN: is expected to be skipped, and an FV reply that is not a number is expected
    // to give unknow.
    auto m_device = SimDevice::company("xx SN:AA-M001-5-6-7\r\n", "FV:error\r\n");
    // With SN: repeated the device is still identified but, per its expected commands, never asked
    // for its version.
    auto q_device = SimDevice::company("SN:SN:AA-Q123-1-2-3\r\n", "FV:123\r\n");
    auto mute_version = answering("$SN\n", Reply::line("SN:AB-s1x2-1-2-3\r\n"));
    auto held_device = SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n");

    const std::string s = add(s_device);
    const std::string g = add(g_device, ch340);
    const std::string m = add(m_device);
    const std::string q = add(q_device);
    const std::string mute = add(mute_version);
    const std::string silent = add(SimDevice::silent());
    const std::string held = add(held_device);
    add(SimDevice::company("OK\r\n", "FV:123\r\n"));
    // A reply 300 ms late is expected to leave the port unidentified even though the scan timeout
    // is 1 s.
    const std::string slow = add(answering("$SN\n", Reply::line("SN:AA-S123-1-2-3\r\n", 300ms)));
    add(SimDevice::company("boot\r\nSN:AA-S123-1-2-3\r\n", "FV:123\r\n"));
    const std::string not_utf8 = add(SimDevice::company("SN:\xFF\xFE-S123-1-2-3\r\n", "FV:123\r\n"));
    // The reply comes in two pieces, split after 6 bytes and 200 ms apart, and the port is
    // expected to stay unidentified.
    const std::string split = add(answering("$SN\n", Reply::split("SN:AA-S123-1-2-3\r\n", 6, 200ms)));
    backend.add_listed_port({"/dev/ttyS7", serial::PortType::Unknown, {}});
    backend.add_listed_port({"/dev/rfcomm0", serial::PortType::Bluetooth, {}});
    backend.add_listed_port({"/dev/ttyGONE", serial::PortType::Usb, testing_support::CP2102});

    // Holding the port open keeps the scan from opening it, so the held device must receive no
    // command at all.
    auto holder = backend.open(held, 115200, 100ms);
    ASSERT_TRUE(holder) << "someone else holds the port";

    const DeviceMap found = scan(backend);

    DeviceMap expected;
    // Lower-case letters in the serial number are expected upper-cased in the type and code (g7k2
    // gives G and 7K2) but kept in the prefix (ab stays ab).
    for (DeviceInfo info :
         {identified(s, testing_support::CP2102, "AAA", "S", "123", "1111-2222-3333", "v0123"),
          identified(g, ch340, "ab", "G", "7K2", "x-y-z", "v1005"),
          identified(m, testing_support::CP2102, "AA", "M", "001", "5-6-7", "unknow"),
          identified(q, testing_support::CP2102, "AA", "Q", "123", "1-2-3", "unknow"),
          identified(mute, testing_support::CP2102, "AB", "S", "1X2", "1-2-3", "unknow"), unidentified(silent),
          unidentified(held), unidentified(slow), unidentified(not_utf8), unidentified(split),
          unidentified("/dev/ttyGONE")}) {
        expected.emplace(info.conn_key, info);
    }
    // Checked first so that extra records for ports outside the expected set are caught, which the
    // lookup loop alone would miss.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [key, info] : expected) {
        auto it = found.find(key);
        ASSERT_NE(it, found.end()) << key;
        EXPECT_EQ(it->second, info) << key;
    }

    using Commands = std::vector<std::string>;
    EXPECT_EQ(s_device->commands(), (Commands{"$SN\n", "?FV\n"}));
    EXPECT_EQ(g_device->commands(), (Commands{"$SN\n", "$FV\n"}));
    EXPECT_EQ(m_device->commands(), (Commands{"$SN\n", "$FV\n"}));
    EXPECT_EQ(q_device->commands(), (Commands{"$SN\n"}));
    EXPECT_EQ(mute_version->commands(), (Commands{"$SN\n", "?FV\n"}));
    EXPECT_EQ(held_device->commands(), Commands{});
}

// No ports, only non-USB ports, or a failed listing all give an empty map, the last even with a
// USB device present.
TEST_P(ScanDevicesTest, FailedListingOrNoUsbPortGivesAnEmptyMap) {
    EXPECT_TRUE(scan(backend).empty());
    backend.add_listed_port({"/dev/ttyS0", serial::PortType::Unknown, {}});
    backend.add_listed_port({"/dev/ttyS1", serial::PortType::Pci, {}});
    EXPECT_TRUE(scan(backend).empty());
    add(SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"));
    backend.fail_listing(true);
    EXPECT_TRUE(scan(backend).empty());
}

// The single record carries the USB ids of the second listing of the name, not those the device
// was added with.
TEST_P(ScanDevicesTest, SameNameListedTwiceKeepsTheLaterPort) {
    const std::string name = add(SimDevice::company("SN:AA-G123-1-2-3\r\n", "FV:123\r\n"));
    const auto later = testing_support::usb_ids(0x0483, 0x5740);
    backend.add_listed_port({name, serial::PortType::Usb, later});
    const DeviceMap found = scan(backend);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at("UsbSP_" + name), identified(name, later, "AA", "G", "123", "1-2-3", "v0123"));
}

INSTANTIATE_TEST_SUITE_P(Transports, ScanDevicesTest, testing::Values(Transport::Pty, Transport::Memory),
                         [](const auto& param) { return param.param == Transport::Pty ? "Pty" : "Memory"; });

// The fake clock advances 3 × 60 ms + 25 ms = 205 ms for four silent ports, less than even one 1 s
// scan timeout.
TEST(ScanDevicesCost, SilentPortCostsOneReadTimeOutNotTheScanTimeOut) {
    testing_support::FakeClock clock;
    SimBackend backend(clock);
    for (int i = 0; i < 3; ++i) backend.add_memory_device("/dev/ttyUSB" + std::to_string(i), SimDevice::silent());
    backend.add_memory_device("/dev/ttyCH340", SimDevice::silent(), testing_support::usb_ids(0x1A86, 0x7523));
    const auto before = clock.now();
    EXPECT_EQ(scan(backend).size(), 4u);
    EXPECT_EQ(clock.now() - before, 3 * 60ms + 25ms);
}

// Real time is measured because pty ports run on the system clock; the reply is 1500 ms late, past
// the 1 s scan timeout.
TEST(ScanDevicesCost, SlowDeviceOnARealPortIsGivenUpWellBeforeOneSecond) {
    SimBackend backend;
    const std::string name = backend.add_pty_device(answering("$SN\n", Reply::line("SN:AA-S123-1-2-3\r\n", 1500ms)));
    const auto before = std::chrono::steady_clock::now();
    const DeviceMap found = scan(backend);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(found.at("UsbSP_" + name), unidentified(name));
}

// Records where the port list was made.
class ThreadRecordingBackend final : public serial::Backend {
public:
    std::thread::id listed_on;
    // Records the calling thread and lists no ports, so the scan ends without opening anything.
    serial::Result<std::vector<serial::DetectedPort>> list_ports() override {
        listed_on = std::this_thread::get_id();
        return std::vector<serial::DetectedPort>{};
    }
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string&, uint32_t, serial::Timeout) override {
        return common::unexpected(serial::Error::no_device());
    }
};

TEST(ScanDevicesListing, RunsOnAnotherThreadThatTheScanWaitsFor) {
    ThreadRecordingBackend backend;
    EXPECT_TRUE(scan(backend).empty());
    // listed_on is read after scan returns and is already set, so the listing finished before the
    // scan did, on a thread other than the test's.
    EXPECT_NE(backend.listed_on, std::thread::id());
    EXPECT_NE(backend.listed_on, std::this_thread::get_id());
}

}  // namespace
