#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "serial/io_error.h"
#include "tavrindevice/device/transfer_step.h"

namespace tavrindevice {

using Bytes = std::vector<uint8_t>;

// A link to one of the company's devices; callers hold it as an owning pointer to this interface.
class ConnAdapter {
public:
    virtual ~ConnAdapter() = default;

    // True while the link is usable; a stale or closed link starts a reconnect and answers false.
    virtual bool check_connection() = 0;
    // check_connection, then the flow-control permission.
    virtual bool can_send() = 0;
    virtual bool gave_up() const = 0;
    virtual serial::IoResult<bool> reconnect() = 0;
    virtual serial::IoResult<bool> close() = 0;
    // One read of the port, then the first complete line (terminator included) from what is buffered.
    virtual serial::IoResult<Bytes> read_line() = 0;
    virtual serial::IoResult<std::size_t> write(std::span<const uint8_t> bytes) = 0;
    virtual serial::IoResult<std::size_t> write_all(std::span<const uint8_t> bytes) = 0;
    // write, then read_line; the time-out is not applied: the port's read time-out rules.
    virtual serial::IoResult<Bytes> send_and_read(std::span<const uint8_t> bytes, std::chrono::nanoseconds timeout) = 0;
    virtual void queue_bytes(std::span<const uint8_t> bytes) = 0;
    // With begin: forgets the key and packets of a transfer of `total` packets and sends the
    // security request. Without: steps the packet counter.
    virtual void start_security(uint64_t total, bool begin) = 0;
    // Frames one packet for the device's type letter and keeps it for sending; nothing without a key.
    virtual std::optional<Bytes> encode_packet(uint64_t index, std::span<const uint8_t> data) = 0;
    // Sends the packet that is due, if the device allows it, then handles one device line.
    virtual serial::IoResult<TransferStep> pump_transfer() = 0;
    // Sends the queued bytes in one write (unless skipped), then handles one device line.
    virtual serial::IoResult<TransferStep> send_queue_and_poll(bool skip) = 0;
    virtual serial::IoResult<void> drain_port() = 0;
    virtual void reset_buffers() = 0;
    virtual bool is_done() const = 0;
    virtual void set_send_allowed(bool allowed) = 0;
    virtual bool always_true() const = 0;
    virtual std::chrono::nanoseconds since_last_send() const = 0;
    virtual void set_done() = 0;
};

}  // namespace tavrindevice
