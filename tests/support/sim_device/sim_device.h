#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/memory_link.h"
#include "common/clock.h"
#include "tests/support/sim_device/reply.h"
#include "tests/support/sim_device/sim_packet_peer.h"

namespace testing_support {

// One of the company's devices: answers each command line ("$SN\n", "?FV\n", ...) it was given an
// answer for, and keeps silent on every other. Told to, it also speaks the packet protocol. The transports (pseudo-terminal, in-memory link) feed
// it the host's bytes and its DTR/RTS changes and send what it returns.
class SimDevice {
public:
    // A device that answers "$SN\n" with `serial_line` and both version commands with `version_line`.
    static std::shared_ptr<SimDevice> company(std::string serial_line, std::string version_line);
    // A device that answers nothing.
    static std::shared_ptr<SimDevice> silent();

    void answer(std::string command, Reply reply);

    // Speaks the packet protocol as a device of the type letter ('S', 'G' or 'M') whose security
    // answer carries `link_key`; see SimPacketPeer.
    void speak_packets(char type_letter, uint8_t link_key, std::size_t gm_data_size = 0);
    // Sends `reply` once it has taken packet `index` (a tag line, say).
    void after_packet(uint64_t index, Reply reply);
    // Drops packet `index` the first time it arrives, as a fault on the line would.
    void lose_packet(uint64_t index);
    // The data of the packets taken in the current transfer, in index order.
    std::vector<std::string> packets() const;
    // What the packet side refused.
    std::vector<std::string> refusals() const;
    int handshakes() const;

    // Bytes from the host; the replies owed, one per complete command line.
    std::vector<Reply> receive(std::string_view bytes);
    // A DTR or RTS change from the host. A board resets its ESP chip through these lines; this is
    // where the port will be handed to a simulated chip. For now the device ignores them.
    void line_changed(const serial::LineChange& change);

    // Every complete command line received so far, in order.
    std::vector<std::string> commands() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Reply> answers_;
    std::string pending_;
    std::vector<std::string> commands_;
    std::optional<SimPacketPeer> packet_peer_;
};

}  // namespace testing_support
