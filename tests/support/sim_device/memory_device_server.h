#pragma once

#include <memory>
#include <vector>

#include "serial/memory_link.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_device/sim_device.h"

namespace testing_support {

// Serves a simulated device on the device end of an in-memory link. It answers from the link's
// input handler, in the host's writing thread; a piece that is due later (by the link's clock) is
// held back and sent with the next input once its time has come, so a slow or split reply misses
// the host's read as it would on a real line.
// With a chip, it is a whole board: a reset through DTR/RTS takes the chip into its ROM loader, and the
// loader answers on the line until the chip restarts into the application, which is the device again.
class MemoryDeviceServer {
public:
    MemoryDeviceServer(std::shared_ptr<SimDevice> device, std::shared_ptr<serial::MemoryLink> link,
                       std::shared_ptr<SimChip> chip = nullptr);
    ~MemoryDeviceServer();
    MemoryDeviceServer(const MemoryDeviceServer&) = delete;
    MemoryDeviceServer& operator=(const MemoryDeviceServer&) = delete;

private:
    struct Held {
        common::Clock::TimePoint due;
        std::string bytes;
    };

    void on_input();
    void on_line_change(const serial::LineChange& change);
    void send(const std::string& bytes);
    void send_chip_output();
    bool chip_has_the_line() const;

    std::shared_ptr<SimDevice> device_;
    std::shared_ptr<serial::MemoryLink> link_;
    std::shared_ptr<SimChip> chip_;
    std::unique_ptr<serial::Port> port_;
    std::vector<Held> held_;
};

}  // namespace testing_support
