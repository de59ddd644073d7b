#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "serial/memory_link.h"
#include "common/clock.h"

namespace testing_support {

// The DTR/RTS sequences a chip on a serial line reacts to.
enum class SimResetKind {
    ClassicToLoader,       // through the usual auto-reset transistors
    UsbJtagToLoader,       // through the chip's own USB-Serial-JTAG port
    ClassicToApplication,  // an RTS pulse after flashing
    UsbJtagToApplication,
};

bool enters_loader(SimResetKind kind);
bool is_usb_serial_jtag(SimResetKind kind);

// One recognised reset sequence.
struct SimResetRecord {
    SimResetKind kind{};
    std::vector<common::Clock::Duration> waits;  // the sequence's pauses as measured, in order
    common::Clock::TimePoint at{};               // the last line change of the sequence
    bool took_effect = false;                    // the chip is wired for this kind of sequence
};

// Recognises reset sequences in the host's line changes: the exact order of the line sets,
// pauses of at least 90 % of their nominal length, and back-to-back sets at most `jitter` apart.
class SimResetDetector {
public:
    explicit SimResetDetector(common::Clock::Duration jitter) : jitter_(jitter) {}

    // The sequence that this change completes, if any.
    std::optional<SimResetRecord> observe(const serial::LineChange& change);

private:
    common::Clock::Duration jitter_;
    std::deque<serial::LineChange> recent_;
};

}  // namespace testing_support
