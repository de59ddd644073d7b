#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "burnkit/flasher/flasher.h"
#include "serial/memory_link.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/port_tap.h"
#include "tests/support/sim_chip/sim_chip.h"

namespace testing_support {

// A simulated chip on an in-memory line with a fake clock, and the flasher's way onto it.
class SimBoard {
public:
    using Adjust = std::function<void(SimChipOptions&)>;

    // A chip of that type with the default options, changed by `adjust`.
    explicit SimBoard(burnkit::Chip chip, const Adjust& adjust = nullptr, serial::UsbPortDescription usb = {});

    // Opens the host end and connects the flasher; `watcher`, when given, sees every write.
    burnkit::Result<burnkit::Flasher> connect(std::optional<uint32_t> speed = std::nullopt, bool load_stub = false,
                                              const burnkit::StubTable& stubs = {}, PortTap::Watcher watcher = nullptr);

    FakeClock clock;
    std::shared_ptr<serial::MemoryLink> link;
    std::shared_ptr<SimChip> chip;
    serial::UsbPortDescription usb;
};

}  // namespace testing_support
