#pragma once

#include <functional>
#include <memory>

#include "tests/support/forwarding_port.h"

namespace testing_support {

// A port that shows each write to a watcher before passing it on.
class PortTap final : public ForwardingPort {
public:
    using Watcher = std::function<void(std::span<const uint8_t>)>;

    PortTap(std::unique_ptr<serial::Port> inner, Watcher watcher)
        : ForwardingPort(std::move(inner)), watcher_(std::move(watcher)) {}

    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        watcher_(bytes);
        return ForwardingPort::write(bytes);
    }

private:
    Watcher watcher_;
};

}  // namespace testing_support
