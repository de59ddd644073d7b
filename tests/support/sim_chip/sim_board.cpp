/*
 * Puts a SimChip on the device end of an in-memory link and lets a test connect a flasher on the
 * host end, sharing the board's fake clock. options_for applies the test's adjustment to the
 * default options before the chip is built, and the constructor then attaches the chip to the
 * link.
 */
#include "tests/support/sim_chip/sim_board.h"

#include "common/broken_assumption.h"

namespace testing_support {

namespace {

SimChipOptions options_for(burnkit::Chip chip, const SimBoard::Adjust& adjust) {
    SimChipOptions options;
    options.chip = chip;
    if (adjust) adjust(options);
    return options;
}

}  // namespace

// The chip is attached in the body, once it is held by the shared_ptr that its attach requires.
SimBoard::SimBoard(burnkit::Chip chip_type, const Adjust& adjust, serial::UsbPortDescription usb_description)
    : link(std::make_shared<serial::MemoryLink>(clock)),
      chip(std::make_shared<SimChip>(options_for(chip_type, adjust))),
      usb(std::move(usb_description)) {
    chip->attach(link);
}

burnkit::Result<burnkit::Flasher> SimBoard::connect(std::optional<uint32_t> speed, bool load_stub,
                                                    const burnkit::StubTable& stubs, PortTap::Watcher watcher) {
    auto port = link->open(serial::LinkEnd::Host, "sim", 115200, serial::Timeout(0));
    common::assume(port.has_value(), "the host end of a simulated board opens once");
    std::unique_ptr<serial::Port> host = std::move(*port);
    if (watcher) host = std::make_unique<PortTap>(std::move(host), std::move(watcher));
    return burnkit::Flasher::connect(std::move(host), usb, speed, load_stub, clock, stubs);
}

}  // namespace testing_support
