#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serial/memory_link.h"
#include "serial/qt_backend.h"
#include "tests/support/sim_device/memory_device_server.h"
#include "tests/support/sim_device/pty_device_server.h"
#include "tests/support/sim_device/sim_device.h"

namespace testing_support {

// USB facts of a common USB serial adapter (CP2102, 60 ms read time-out).
inline const serial::UsbPortDescription CP2102{0x10C4, 0xEA60, "0001", "Silicon Labs", "CP2102 USB to UART"};

// USB facts with only the vendor and product ids.
inline serial::UsbPortDescription usb_ids(uint16_t vid, uint16_t pid) {
    return {vid, pid, std::nullopt, std::nullopt, std::nullopt};
}

// A machine with simulated serial ports, listed in the order added: devices on pseudo-terminals
// (opened through the real Qt backend, so the real serial code runs), devices on in-memory links,
// and listed ports that nothing serves (ports of other types, ports that cannot be opened).
class SimBackend final : public serial::Backend {
public:
    // The memory links' waits and the pseudo-terminal devices' pauses go through the clock.
    explicit SimBackend(common::Clock& clock = common::system_clock());

    // A device on a new pseudo-terminal, listed as a USB port; gives its port name (the slave path).
    std::string add_pty_device(std::shared_ptr<SimDevice> device, serial::UsbPortDescription usb = CP2102);
    // A device on a new in-memory link, listed as a USB port under the name.
    void add_memory_device(std::string name, std::shared_ptr<SimDevice> device, serial::UsbPortDescription usb = CP2102);
    // A board on a new in-memory link: the device answers until a reset hands the line to the chip.
    void add_memory_board(std::string name, std::shared_ptr<SimDevice> device, std::shared_ptr<SimChip> chip,
                          serial::UsbPortDescription usb = CP2102);
    // A listed port that no simulated device serves: opening it fails.
    void add_listed_port(serial::DetectedPort port);
    void fail_listing(bool fail);
    // Called on the opening thread before every open, with the port name.
    void on_open(std::function<void(const std::string&)> hook);

    serial::Result<std::vector<serial::DetectedPort>> list_ports() override;
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string& name, uint32_t baud,
                                                       serial::Timeout timeout) override;

private:
    struct MemoryDevice {
        std::shared_ptr<serial::MemoryLink> link;
        std::unique_ptr<MemoryDeviceServer> server;
    };

    common::Clock& clock_;
    serial::QtBackend qt_;
    std::mutex mutex_;
    std::vector<serial::DetectedPort> listed_;
    std::map<std::string, std::unique_ptr<PtyDeviceServer>> pty_devices_;
    std::map<std::string, MemoryDevice> memory_devices_;
    bool listing_fails_ = false;
    std::function<void(const std::string&)> open_hook_;
};

}  // namespace testing_support
