#include "tests/support/sim_device/sim_device.h"

namespace testing_support {

Reply Reply::line(std::string bytes, common::Clock::Duration delay) {
    return Reply{{ReplyPiece{delay, std::move(bytes)}}};
}

Reply Reply::split(std::string bytes, std::size_t at, common::Clock::Duration gap) {
    std::string rest = bytes.substr(at);
    bytes.resize(at);
    return Reply{{ReplyPiece{{}, std::move(bytes)}, ReplyPiece{gap, std::move(rest)}}};
}

std::shared_ptr<SimDevice> SimDevice::company(std::string serial_line, std::string version_line) {
    auto device = std::make_shared<SimDevice>();
    device->answer("$SN\n", Reply::line(std::move(serial_line)));
    device->answer("?FV\n", Reply::line(version_line));
    device->answer("$FV\n", Reply::line(std::move(version_line)));
    return device;
}

std::shared_ptr<SimDevice> SimDevice::silent() { return std::make_shared<SimDevice>(); }

void SimDevice::answer(std::string command, Reply reply) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(std::move(command), std::move(reply));
}

std::vector<Reply> SimDevice::receive(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    std::vector<Reply> owed;
    pending_.append(bytes);
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string command = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        if (auto found = answers_.find(command); found != answers_.end()) owed.push_back(found->second);
        commands_.push_back(std::move(command));
    }
    return owed;
}

void SimDevice::line_changed(const serial::LineChange&) {}

std::vector<std::string> SimDevice::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

}  // namespace testing_support
