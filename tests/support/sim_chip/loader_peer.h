#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "burnkit/link/loader_connection.h"
#include "serial/memory_link.h"
#include "burnkit/protocol/slip.h"
#include "tests/support/fixtures/fake_clock.h"

namespace testing_support {

// A request as the device end received it.
struct PeerRequest {
    uint8_t op = 0;
    std::vector<uint8_t> data;
};

// A scripted ROM loader on the device end of an in-memory link: each request frame it receives
// is handed to the script, whose bytes go back to the host as they are.
class LoaderPeer {
public:
    using Script = std::function<std::vector<uint8_t>(const PeerRequest&)>;

    explicit LoaderPeer(Script script = {});

    // A loader link over the host end (115200 baud, 3 s time-out) on the peer's fake clock.
    burnkit::LoaderConnection connect(serial::UsbPortDescription port_info = {});
    // The host end alone, for a link over a wrapped port.
    std::unique_ptr<serial::Port> open_host();
    // Bytes from the device end outside any script, such as leftovers before a request.
    void send(std::span<const uint8_t> bytes);
    // How many writes of the host reached the device end.
    int input_events() const { return input_events_; }

    void set_script(Script script) { script_ = std::move(script); }
    const std::vector<PeerRequest>& requests() const { return requests_; }
    serial::MemoryLink& link() { return *link_; }
    FakeClock& clock() { return clock_; }

private:
    void on_input();

    FakeClock clock_;
    std::shared_ptr<serial::MemoryLink> link_;
    std::unique_ptr<serial::Port> device_;
    burnkit::SlipDecoder decoder_;
    std::vector<uint8_t> frame_;
    Script script_;
    std::vector<PeerRequest> requests_;
    int input_events_ = 0;
};

// One SLIP frame holding a response head (direction 1) and any extra bytes.
std::vector<uint8_t> response_frame(uint8_t op, uint32_t value, uint8_t status = 0, uint8_t error = 0,
                                    std::span<const uint8_t> extra = {});
// One SLIP frame around the bytes as they are.
std::vector<uint8_t> slip_frame(std::span<const uint8_t> bytes);

// A script that answers register reads from the map (an unknown address gets a failure status) and
// every other request with value 0.
LoaderPeer::Script register_script(std::map<uint32_t, uint32_t> registers);

}  // namespace testing_support
