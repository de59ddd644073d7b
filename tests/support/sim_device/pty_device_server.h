#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "tests/support/fixtures/pty.h"
#include "tests/support/sim_device/sim_device.h"

namespace testing_support {

// Serves a simulated device on a pseudo-terminal: a thread plays the device on the master side,
// so that hosts reach it through the real serial code by opening the slave path. A reply's
// pauses go through the clock and end early when the server stops.
class PtyDeviceServer {
public:
    explicit PtyDeviceServer(std::shared_ptr<SimDevice> device, common::Clock& clock = common::system_clock());
    ~PtyDeviceServer();
    PtyDeviceServer(const PtyDeviceServer&) = delete;
    PtyDeviceServer& operator=(const PtyDeviceServer&) = delete;

    const std::string& port_name() const { return pty_.slave_path(); }

private:
    void serve();
    void send(const Reply& reply);

    std::shared_ptr<SimDevice> device_;
    common::Clock& clock_;
    Pty pty_;
    // Keeps the line up while no host has the port open; without it the master side only sees a
    // hang-up and cannot wait for input.
    int line_keeper_ = -1;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace testing_support
