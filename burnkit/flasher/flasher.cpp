/*
 * Connects to a chip's loader and carries out the flasher's basic operations over that one link.
 * `connect` builds the LoaderConnection, identifies the chip from its magic register, builds the
 * Flasher, optionally uploads the stub, finds the flash pins and size, and raises the baud rate
 * last. Later calls go through the same `connection_` and use the `chip_`, `spi_params_`,
 * `flash_size_` and `load_stub_` that `connect` set. Serial failures become connection errors,
 * either directly through `link_error` or, for `settle`'s drain, through an I/O error first.
 */
#include "burnkit/flasher/flasher.h"

#include <chrono>

#include <fmt/format.h>

#include "burnkit/detect/chip_descriptions.h"
#include "burnkit/chips/chip_facts.h"
#include "burnkit/flasher/flash_detect.h"
#include "burnkit/flash_target/flash_target.h"
#include "burnkit/flasher/flasher_log.h"
#include "burnkit/flasher/stub_upload.h"
#include "burnkit/flasher/write_plan.h"
#include "common/console.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

// The rate above which `connect` warns and switches the baud: a requested 115200 or less keeps the
// rate as it is, while 921600 prints the warning and then changes it.
constexpr uint32_t DEFAULT_BAUD = 115200;

Error link_error(serial::Error error) { return Error(connection_error_from_serial(std::move(error))); }

// Lets the loader settle after a request that it acts on after answering, then waits for the
// port's pending output.
Result<void> settle(LoaderConnection& link) {
    // The pause uses the connection's clock, so it follows whatever clock `connect` was given.
    link.clock().sleep(50ms);
    return link.port().drain().transform_error([](serial::Error error) {
        return Error(connection_error_from_io(io_error_from_serial(std::move(error))));
    });
}

}  // namespace

// The order matters: the chip is known before the stub is picked, the stub runs before
// `detect_flash` (which is told whether it does), and the baud changes last, when `change_baud`
// can read the stub's prior rate.
Result<Flasher> Flasher::connect(std::unique_ptr<serial::Port> port, serial::UsbPortDescription port_info,
                                 std::optional<uint32_t> speed, bool load_stub, common::Clock& clock,
                                 const StubTable& stubs) {
    LoaderConnection link(std::move(port), std::move(port_info), clock);
    auto begun = link.begin();
    RETURN_IF_ERROR(begun);
    // The 3 s timeout is set after `begin` and before the first register read.
    if (auto set = link.port().set_timeout(3s); !set) return common::unexpected(link_error(std::move(set).error()));

    // A magic value that names no known chip ends the connect here, before any stub is sent.
    auto magic = link.read_reg(CHIP_DETECT_MAGIC_REG_ADDR);
    RETURN_IF_ERROR(magic);
    auto chip = chip_from_magic(*magic);
    RETURN_IF_ERROR(chip);

    // The link is moved into the Flasher first, so the stub upload and the flash detection below
    // run on `flasher.connection_`.
    Flasher flasher(std::move(link), *chip, load_stub);
    if (load_stub) {
        auto uploaded = upload_stub(flasher.connection_, flasher.chip_, stubs);
        RETURN_IF_ERROR(uploaded);
    }

    auto flash = detect_flash(flasher.connection_, flasher.chip_, load_stub);
    RETURN_IF_ERROR(flash);
    flasher.spi_params_ = flash->spi_params;
    flasher.flash_size_ = flash->size;

    // A speed is ignored unless the chip's facts allow baud changes and it exceeds DEFAULT_BAUD,
    // so a slower requested speed never lowers the rate.
    if (speed && chip_facts(flasher.chip_).changes_baud && *speed > DEFAULT_BAUD) {
        common::print_out("WARN setting baud rate higher than 115200 can cause issues.\n");
        auto changed = flasher.change_baud(*speed);
        RETURN_IF_ERROR(changed);
    }
    return flasher;
}

// All four values are read before anything is printed, so a failing read prints no partial report.
Result<void> Flasher::board_info() {
    auto revision = chip_revision(chip_, connection_);
    RETURN_IF_ERROR(revision);
    auto features = chip_features(chip_, connection_);
    RETURN_IF_ERROR(features);
    auto crystal = chip_crystal_frequency(chip_, connection_);
    RETURN_IF_ERROR(crystal);
    auto mac = chip_mac_address(chip_, connection_);
    RETURN_IF_ERROR(mac);

    std::string text = fmt::format("Chip type:         {}", chip_);
    // The revision is optional: when the chip reports none, the chip type line stands without it.
    if (*revision) text += fmt::format(" (revision {})", **revision);
    text += fmt::format("\nCrystal frequency: {}MHz\n", *crystal);
    text += fmt::format("Flash size:        {}\n", flash_size_);
    text += fmt::format("Features:          {}\n", fmt::join(*features, ", "));
    text += fmt::format("MAC address:       {}\n", *mac);
    common::print_out(text);
    return {};
}

Result<void> Flasher::change_baud(uint32_t speed) {
    flasher_log().debug("Change baud to: {}", speed);
    uint32_t prior = 0;
    // Only the stub is sent the current port rate; for the ROM loader the prior rate stays 0.
    if (load_stub_) {
        auto current = connection_.port().baud_rate();
        if (!current) return common::unexpected(link_error(std::move(current).error()));
        prior = *current;
    }
    // The request goes out at the old rate, and the port switches only after the loader has
    // answered it.
    auto changed = connection_.command_with_timeout(3s, Command::ChangeBaud{.new_baud = speed, .prior_baud = prior});
    RETURN_IF_ERROR(changed);
    if (auto set = connection_.port().set_baud_rate(speed); !set) {
        return common::unexpected(link_error(std::move(set).error()));
    }
    // The loader acts on the new rate after its answer, so the pause keeps the next request from
    // arriving too early.
    return settle(connection_);
}

Result<void> Flasher::erase_region(uint32_t offset, uint32_t size) {
    flasher_log().debug("Erasing region of 0x{:x}B at 0x{:08x}", size, offset);
    auto erased = connection_.command_with_timeout(3s, Command::EraseRegion{.offset = offset, .size = size});
    RETURN_IF_ERROR(erased);
    // The erase request is sent with a 3 s timeout, and `settle` then pauses and drains the port
    // before the next request.
    return settle(connection_);
}

Result<void> Flasher::write_bin_to_flash(uint32_t address, std::span<const uint8_t> data) {
    std::vector<RomSegment> segments;
    // One segment holds the caller's bytes at the address, so the plan only checks that its end
    // lies within the detected flash.
    segments.push_back(RomSegment{address, CowBytes::borrowed(data)});
    auto plan = plan_flash_write(std::move(segments), flash_size_);
    RETURN_IF_ERROR(plan);
    // Without a progress sink set through `show_progress_on`, the target reports to
    // `no_progress()`.
    auto target = flash_target_for(chip_, spi_params_, load_stub_, progress_ ? *progress_ : no_progress());
    auto begun = target->begin(connection_).transform_error(relabel_as_flashing);
    RETURN_IF_ERROR(begun);
    // The plan holds exactly the one segment given to it, so `front()` is that segment.
    auto written = target->write_segment(connection_, std::move(plan->front()));
    RETURN_IF_ERROR(written);
    return target->complete(connection_, true).transform_error(relabel_as_flashing);
}

}  // namespace burnkit
