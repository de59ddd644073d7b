#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serial/memory_link.h"
#include "common/clock.h"

namespace testing_support {

// One piece of a device's answer: its bytes, sent after a pause.
struct ReplyPiece {
    common::Clock::Duration delay{};
    std::string bytes;
};

// What a device sends back for one command, piece by piece; no pieces is silence.
struct Reply {
    std::vector<ReplyPiece> pieces;

    // The bytes at once, or after a pause.
    static Reply line(std::string bytes, common::Clock::Duration delay = {});
    // The bytes in two pieces: the first `at` bytes, then the rest after a gap.
    static Reply split(std::string bytes, std::size_t at, common::Clock::Duration gap);
};

// One of the company's devices: answers each command line ("$SN\n", "?FV\n", ...) it was given an
// answer for, and keeps silent on every other. The transports (pseudo-terminal, in-memory link) feed
// it the host's bytes and its DTR/RTS changes and send what it returns.
class SimDevice {
public:
    // A device that answers "$SN\n" with `serial_line` and both version commands with `version_line`.
    static std::shared_ptr<SimDevice> company(std::string serial_line, std::string version_line);
    // A device that answers nothing.
    static std::shared_ptr<SimDevice> silent();

    void answer(std::string command, Reply reply);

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
};

}  // namespace testing_support
