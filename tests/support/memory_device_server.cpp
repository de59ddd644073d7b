/*
 * Plays a SimDevice on the Device end of a MemoryLink. Each time input reaches that end,
 * everything pending is read and given to the device, and its replies are written back either at
 * once or held until their delay has passed on the link's clock. Held pieces are sent only from
 * on_input, so a delayed piece goes out on the first input after it falls due. The destructor
 * clears the callbacks that capture this object.
 */
#include "tests/support/memory_device_server.h"

#include <algorithm>
#include <chrono>

#include "common/broken_assumption.h"

namespace testing_support {

MemoryDeviceServer::MemoryDeviceServer(std::shared_ptr<SimDevice> device, std::shared_ptr<serial::MemoryLink> link)
    : device_(std::move(device)), link_(std::move(link)) {
    // A zero time-out makes reads in on_input return at once when nothing is left.
    auto opened = link_->open(serial::LinkEnd::Device, "sim-device", 115200, std::chrono::milliseconds(0));
    common::assume(opened.has_value(), "the device end of a simulated link is taken");
    port_ = std::move(opened).value();
    link_->on_input(serial::LinkEnd::Device, [this] { on_input(); });
    link_->on_line_change(serial::LinkEnd::Device,
                          [this](const serial::LineChange& change) { device_->line_changed(change); });
}

MemoryDeviceServer::~MemoryDeviceServer() {
    link_->on_input(serial::LinkEnd::Device, nullptr);
    link_->on_line_change(serial::LinkEnd::Device, nullptr);
}

void MemoryDeviceServer::on_input() {
    const common::Clock::TimePoint now = link_->clock().now();
    // stable_partition puts the due pieces first and keeps their original order, so they go out in
    // the order they were held.
    auto due = std::stable_partition(held_.begin(), held_.end(), [&](const Held& h) { return h.due <= now; });
    for (auto it = held_.begin(); it != due; ++it) send(it->bytes);
    held_.erase(held_.begin(), due);

    std::string received;
    uint8_t buffer[256];
    while (auto got = port_->read(buffer)) received.append(buffer, buffer + *got);
    for (const Reply& reply : device_->receive(received)) {
        common::Clock::TimePoint at = now;
        // Delays add up within a reply: pieces with 0 ms and 5 ms go out at now and now plus 5 ms,
        // so the second is held.
        for (const ReplyPiece& piece : reply.pieces) {
            at += piece.delay;
            if (at <= now) {
                send(piece.bytes);
            } else {
                held_.push_back({at, piece.bytes});
            }
        }
    }
}

void MemoryDeviceServer::send(const std::string& bytes) {
    (void)port_->write_all({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace testing_support
