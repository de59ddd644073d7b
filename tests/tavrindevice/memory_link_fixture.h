/*
 * Shared fixture for adapter tests. A MemoryLink on a FakeClock is registered in a MemoryBackend
 * under PORT_NAME; the test holds its device end, and the adapter opens the host end through
 * CountingBackend. CountingBackend counts opens, can refuse them and wraps each opened port in a
 * ControlledPort. ControlledPort applies the backend's WriteControl to host writes and adds the
 * bytes it reads to the backend's counter. create builds a ConnUsbAdapter and requires creation to
 * succeed; device_sends and device_received play the device.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/broken_assumption.h"
#include "serial/memory_link.h"
#include "tavrindevice/device/conn_usb_adapter.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/forwarding_port.h"

namespace link_testing {

inline const std::string PORT_NAME = "/dev/ttyUSB0";

// How the host's writes go: failing, or taking at most `limit` bytes.
struct WriteControl {
    bool fail = false;
    std::optional<std::size_t> limit;
};

// A port whose writes follow the test's WriteControl and whose reads are counted.
class ControlledPort final : public testing_support::ForwardingPort {
public:
    ControlledPort(std::unique_ptr<serial::Port> inner, const WriteControl& control, std::size_t& bytes_read)
        : ForwardingPort(std::move(inner)), control_(control), bytes_read_(bytes_read) {}

    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        auto got = ForwardingPort::read(buffer);
        // Only successful reads add to the count.
        if (got) bytes_read_ += *got;
        return got;
    }

    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (control_.fail) return common::unexpected(serial::Error::io(serial::IoKind::Other, "write refused"));
        // With a limit, only the first limit bytes reach the port (limit 1 and ab forward a);
        // without one, all bytes go.
        return ForwardingPort::write(bytes.first(std::min(bytes.size(), control_.limit.value_or(bytes.size()))));
    }

private:
    // Both refer to members of the backend, so the backend must outlive every port it opened.
    const WriteControl& control_;
    std::size_t& bytes_read_;
};

// The memory backend, with opens counted and refused on demand (a port that went away), the
// host's writes under the test's control and the bytes it read counted.
class CountingBackend final : public serial::Backend {
public:
    serial::MemoryBackend inner;
    int opens = 0;
    bool refuse = false;
    WriteControl writes;
    std::size_t bytes_read = 0;

    serial::Result<std::vector<serial::DetectedPort>> list_ports() override { return inner.list_ports(); }
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string& name, uint32_t baud,
                                                       serial::Timeout timeout) override {
        // Refused opens are counted too, so opens tallies every attempt.
        ++opens;
        if (refuse) return common::unexpected(serial::Error{serial::ErrorKind::NoDevice, {}, "gone"});
        // A successful open is wrapped so the port shares this backend's write control and read
        // counter.
        return inner.open(name, baud, timeout).transform([&](std::unique_ptr<serial::Port> port) {
            return std::unique_ptr<serial::Port>(std::make_unique<ControlledPort>(std::move(port), writes, bytes_read));
        });
    }
};

inline tavrincomm::DevConnType usb_port(uint16_t vid = 0x10C4, uint16_t pid = 0xEA60) {
    return tavrincomm::UsbSP{PORT_NAME, {vid, pid, std::nullopt, std::nullopt, std::nullopt}};
}

inline tavrindevice::DeviceInfo record_of(const tavrincomm::DevConnType& conn_type) {
    tavrindevice::DeviceInfo info;
    info.conn_type = conn_type;
    return info;
}

// Views the text's bytes without copying, so the text must outlive the span.
inline std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string text_of(const tavrindevice::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A link on the host end of an in-memory line whose device end the test plays, on a fake clock.
class MemoryLinkTest : public testing::Test {
protected:
    MemoryLinkTest() {
        backend.inner.add_port({PORT_NAME, serial::PortType::Usb, {}}, link);
        device = std::move(link->open(serial::LinkEnd::Device, "device", 115200, std::chrono::milliseconds(0))).value();
    }

    // By default the adapter gets a scan record for usb_port(); passing std::nullopt creates it
    // without one, which the reconnect tests rely on.
    std::unique_ptr<tavrindevice::ConnAdapter> create(
        std::optional<tavrindevice::DeviceInfo> info = record_of(usb_port()),
        tavrincomm::DevConnType conn_type = usb_port()) {
        auto created = tavrindevice::ConnUsbAdapter::create(backend, clock, std::move(conn_type), std::move(info));
        common::assume(created.has_value(), "the test link could not be created");
        return std::move(created).value();
    }

    void device_sends(std::string_view text) { ASSERT_TRUE(device->write_all(bytes_of(text))); }

    // A zero timeout lets each read return at once, so the loop ends as soon as nothing is left to
    // read.
    std::string device_received() {
        std::string received;
        uint8_t buffer[256];
        (void)device->set_timeout(std::chrono::milliseconds(0));
        while (auto got = device->read(buffer)) received.append(buffer, buffer + *got);
        return received;
    }

    testing_support::FakeClock clock;
    // link comes after clock because its initializer takes the clock, and members are built in
    // declaration order.
    std::shared_ptr<serial::MemoryLink> link = std::make_shared<serial::MemoryLink>(clock);
    CountingBackend backend;
    std::unique_ptr<serial::Port> device;
};

}  // namespace link_testing
