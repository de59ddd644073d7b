/*
 * Wraps a serial::Port and passes each of its virtual calls unchanged to an owned inner port, so a
 * subclass such as PortTap overrides only the calls it alters and inherits the rest. Results and
 * errors come back from the inner port as they are.
 */
#pragma once

#include <memory>

#include "serial/port.h"

namespace testing_support {

// A port that passes everything to an inner port; tests override the operations they make fail.
class ForwardingPort : public serial::Port {
public:
    // Takes ownership of the inner port; it must not be null, since every call dereferences it.
    explicit ForwardingPort(std::unique_ptr<serial::Port> inner) : inner_(std::move(inner)) {}

    // Returns a reference into the inner port, valid as long as this port lives.
    const std::string& name() const override { return inner_->name(); }
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override { return inner_->read(buffer); }
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override { return inner_->write(bytes); }
    serial::Result<void> drain() override { return inner_->drain(); }
    serial::Timeout timeout() const override { return inner_->timeout(); }
    serial::Result<void> set_timeout(serial::Timeout timeout) override { return inner_->set_timeout(timeout); }
    serial::Result<uint32_t> baud_rate() const override { return inner_->baud_rate(); }
    serial::Result<void> set_baud_rate(uint32_t baud) override { return inner_->set_baud_rate(baud); }
    serial::Result<void> set_dtr(bool level) override { return inner_->set_dtr(level); }
    serial::Result<void> set_rts(bool level) override { return inner_->set_rts(level); }
    serial::Result<void> clear_input() override { return inner_->clear_input(); }

private:
    std::unique_ptr<serial::Port> inner_;
};

}  // namespace testing_support
