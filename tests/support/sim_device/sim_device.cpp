/*
 * Simulates a device that buffers the host's bytes and hands them first to an optional packet
 * peer. Bytes the peer does not take are split into newline-ended command lines, and each line
 * found in a table of canned replies is answered. Every public method locks one mutex, so
 * transports on other threads can feed the device while tests configure and inspect it.
 */
#include "tests/support/sim_device/sim_device.h"

namespace testing_support {

std::shared_ptr<SimDevice> SimDevice::company(std::string serial_line, std::string version_line) {
    auto device = std::make_shared<SimDevice>();
    device->answer("$SN\n", Reply::line(std::move(serial_line)));
    // version_line is copied here because the next line moves it.
    device->answer("?FV\n", Reply::line(version_line));
    device->answer("$FV\n", Reply::line(std::move(version_line)));
    return device;
}

std::shared_ptr<SimDevice> SimDevice::silent() { return std::make_shared<SimDevice>(); }

void SimDevice::answer(std::string command, Reply reply) {
    std::lock_guard lock(mutex_);
    // A second answer for the same command replaces the first.
    answers_.insert_or_assign(std::move(command), std::move(reply));
}

std::vector<Reply> SimDevice::receive(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    std::vector<Reply> owed;
    pending_.append(bytes);
    while (!pending_.empty()) {
        if (packet_peer_) {
            // A result of 0 from the peer means an incomplete packet, so parsing waits for more
            // bytes; no result means the front is plain text.
            if (auto taken = packet_peer_->take(pending_, owed)) {
                if (*taken == 0) break;
                pending_.erase(0, *taken);
                continue;
            }
        }
        const std::size_t end = pending_.find('\n');
        if (end == std::string::npos) break;
        std::string command = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        if (auto found = answers_.find(command); found != answers_.end()) owed.push_back(found->second);
        // Every complete line is recorded, answered or not; bytes that the packet peer takes are
        // not recorded.
        commands_.push_back(std::move(command));
    }
    return owed;
}

void SimDevice::speak_packets(char type_letter, uint8_t link_key, std::size_t gm_data_size) {
    std::lock_guard lock(mutex_);
    packet_peer_.emplace(type_letter, link_key, gm_data_size);
}

void SimDevice::after_packet(uint64_t index, Reply reply) {
    std::lock_guard lock(mutex_);
    if (packet_peer_) packet_peer_->after_packet(index, std::move(reply));
}

void SimDevice::lose_packet(uint64_t index) {
    std::lock_guard lock(mutex_);
    if (packet_peer_) packet_peer_->lose_packet(index);
}

std::vector<std::string> SimDevice::packets() const {
    std::lock_guard lock(mutex_);
    return packet_peer_ ? packet_peer_->packets() : std::vector<std::string>{};
}

std::vector<std::string> SimDevice::refusals() const {
    std::lock_guard lock(mutex_);
    return packet_peer_ ? packet_peer_->refusals() : std::vector<std::string>{};
}

int SimDevice::handshakes() const {
    std::lock_guard lock(mutex_);
    return packet_peer_ ? packet_peer_->handshakes() : 0;
}

void SimDevice::line_changed(const serial::LineChange&) {}

std::vector<std::string> SimDevice::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

}  // namespace testing_support
