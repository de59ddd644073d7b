/*
 * Plays a simulated device, and optionally a chip, on the device end of an in-memory link, driven
 * by the link's input and line-change callbacks. On each input it first sends the held pieces
 * whose time has come. It then drains the port and routes the bytes to the chip while the chip
 * owns the line, or else to the device, whose reply pieces go out at once or are queued by due
 * time. Line changes always reach the device, and reach the chip after it.
 */
#include "tests/support/sim_device/memory_device_server.h"

#include <algorithm>
#include <chrono>

#include "common/broken_assumption.h"

namespace testing_support {

MemoryDeviceServer::MemoryDeviceServer(std::shared_ptr<SimDevice> device, std::shared_ptr<serial::MemoryLink> link,
                                       std::shared_ptr<SimChip> chip)
    : device_(std::move(device)), link_(std::move(link)), chip_(std::move(chip)) {
    auto opened = link_->open(serial::LinkEnd::Device, "sim-device", 115200, std::chrono::milliseconds(0));
    common::assume(opened.has_value(), "the device end of a simulated link is taken");
    port_ = std::move(opened).value();
    // Both handlers capture this, so the destructor clears them before the server goes away.
    link_->on_input(serial::LinkEnd::Device, [this] { on_input(); });
    link_->on_line_change(serial::LinkEnd::Device, [this](const serial::LineChange& change) { on_line_change(change); });
}

MemoryDeviceServer::~MemoryDeviceServer() {
    link_->on_input(serial::LinkEnd::Device, nullptr);
    link_->on_line_change(serial::LinkEnd::Device, nullptr);
}

void MemoryDeviceServer::on_input() {
    const common::Clock::TimePoint now = link_->clock().now();
    // stable_partition keeps held pieces in the order they were queued, so the due pieces go out
    // in that order.
    auto due = std::stable_partition(held_.begin(), held_.end(), [&](const Held& h) { return h.due <= now; });
    for (auto it = held_.begin(); it != due; ++it) send(it->bytes);
    held_.erase(held_.begin(), due);

    std::string received;
    uint8_t buffer[256];
    while (auto got = port_->read(buffer)) received.append(buffer, buffer + *got);
    if (chip_has_the_line()) {
        chip_->feed({reinterpret_cast<const uint8_t*>(received.data()), received.size()});
        send_chip_output();
        return;
    }
    for (const Reply& reply : device_->receive(received)) {
        common::Clock::TimePoint at = now;
        for (const ReplyPiece& piece : reply.pieces) {
            // Delays add up along a reply: pieces with delays of 0 and 50 ms go out now and at now
            // plus 50 ms, and any piece after a held one is held too.
            at += piece.delay;
            if (at <= now) {
                send(piece.bytes);
            } else {
                held_.push_back({at, piece.bytes});
            }
        }
    }
}

void MemoryDeviceServer::on_line_change(const serial::LineChange& change) {
    device_->line_changed(change);
    if (!chip_) return;
    chip_->line_change(change);
    send_chip_output();
}

bool MemoryDeviceServer::chip_has_the_line() const { return chip_ && chip_->mode() != SimChipMode::Application; }

void MemoryDeviceServer::send_chip_output() {
    const std::vector<uint8_t> output = chip_->take_output();
    if (!output.empty()) (void)port_->write_all(output);
    // The chip answers at its old rate and then follows a baud change or a restart.
    (void)port_->set_baud_rate(chip_->baud());
    // A board whose port vanishes takes the whole line with it, as an unplugged USB adapter does.
    if (chip_->vanished()) link_->vanish();
}

void MemoryDeviceServer::send(const std::string& bytes) {
    (void)port_->write_all({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace testing_support
