// The device link's input: read_line over replayed bytes, and the packet protocol's handling of the
// device's lines while a transfer runs. Lines read are the input's bytes in order, each ending in its
// line end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/broken_assumption.h"
#include "fuzz/support/replay_port.h"
#include "tavrindevice/device/conn_usb_adapter.h"
#include "tests/support/fixtures/fake_clock.h"

namespace {

using tavrindevice::Bytes;

bool is_line_end(uint8_t byte) { return byte == '\r' || byte == '\n'; }

// "ok\r\n" passes. "ok" fails because it has no line end, and "a\nb\n" fails because its tail
// "\nb\n" is three bytes and not all of them are line ends.
void check_line(const Bytes& line) {
    const auto end = std::find_if(line.begin(), line.end(), is_line_end);
    const auto tail = line.end() - end;
    if (end == line.end() || tail > 2 || !std::all_of(end, line.end(), is_line_end)) {
        fuzzing::oracle_failed("a line that does not end at its first line end");
    }
}

void read_lines(tavrindevice::ConnAdapter& link, std::span<const uint8_t> input) {
    Bytes seen;
    // Each read takes one chunk from the port; twice the input's size in reads drains it.
    for (std::size_t reads = 0; reads <= 2 * input.size() + 2; ++reads) {
        auto line = link.read_line();
        // An absent line is no failure; the loop keeps reading until its fixed count is spent.
        if (!line) continue;
        check_line(*line);
        seen.insert(seen.end(), line->begin(), line->end());
    }
    // Joined together, the lines read must be a prefix of the input.
    if (seen.size() > input.size() || !std::equal(seen.begin(), seen.end(), input.begin())) {
        fuzzing::oracle_failed("the lines are not the input in order");
    }
    // Unread bytes may hold a partial last line, but no line end.
    if (std::any_of(input.begin() + static_cast<std::ptrdiff_t>(seen.size()), input.end(), is_line_end)) {
        fuzzing::oracle_failed("a complete line was left unread");
    }
}

// Drives a four-packet secured transfer against the replayed replies. Every packet is encoded
// again at each step, and the steps alternate between pump_transfer and send_queue_and_poll, whose
// flag is true at steps 1, 5, 9... and false at 3, 7... The loop stops when is_done is true or
// after 2n + 3 steps for an input of n bytes.
void transfer(tavrindevice::ConnAdapter& link, std::span<const uint8_t> input) {
    constexpr uint64_t PACKETS = 4;
    const std::vector<uint8_t> payload(40, 0x5A);
    link.start_security(PACKETS, true);
    for (std::size_t step = 0; step <= 2 * input.size() + 2; ++step) {
        for (uint64_t index = 0; index < PACKETS; ++index) (void)link.encode_packet(index, payload);
        if (step % 2 == 0) {
            (void)link.pump_transfer();
        } else {
            (void)link.send_queue_and_poll(step % 4 == 1);
        }
        if (link.is_done()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The protocol prints its marks on standard output.
    const int null = open("/dev/null", O_WRONLY);
    // Descriptor 1 now writes to /dev/null, and the descriptor from open stays open for the life
    // of the process.
    if (null >= 0) dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto [selector, rest] = fuzzing::select(data, size);
    // The second argument is 1..64; a selector of 9 gives 9 / 4 = 2, so 3. Because selector / 4
    // also picks the mode below, an even selector / 4 (the line reader) always gets an odd value
    // here and the transfer always gets an even one.
    fuzzing::ReplayBackend backend(rest, selector / 4 % 64 + 1);
    testing_support::FakeClock clock;
    const tavrincomm::DevConnType port = tavrincomm::UsbSP{"/dev/ttyUSB0", {0x1A86, 0x7523, std::nullopt, "M", "P"}};
    static constexpr const char* LETTERS[] = {"G", "S", "M", "X"};
    tavrindevice::DeviceInfo info;
    info.conn_type = port;
    // The low two bits pick the letter: a selector of 9 gives "S".
    info.kind = tavrindevice::Coded{"123", "", LETTERS[selector % 4]};
    auto created = tavrindevice::ConnUsbAdapter::create(backend, clock, port, info);
    if (!created) fuzzing::oracle_failed("the replay port did not open");
    // A selector of 9 gives 9 / 4 = 2, which is even, so it reads lines.
    if (selector / 4 % 2 == 0) {
        read_lines(**created, rest);
    } else {
        transfer(**created, rest);
    }
    return 0;
}
