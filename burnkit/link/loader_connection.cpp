#include "burnkit/link/loader_connection.h"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "burnkit/protocol/byte_stream.h"
#include "serial/io_error.h"
#include "burnkit/errors/rom_error.h"
#include "common/console.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

constexpr int CONNECT_ATTEMPTS = 7;
constexpr int SYNC_TRIES = 5;
constexpr int EXTRA_SYNC_RESPONSES = 7;
// Late answers to earlier requests are skipped; the limit keeps a loader that goes on talking but
// never answers this request from holding the caller for ever.
constexpr int RESPONSES_PER_REQUEST = 100;
constexpr std::size_t WRITE_BUFFER_SIZE = 8192;
constexpr std::size_t RECEIVE_ROOM = 1024;
// The longest answer the flasher asks for is 12 bytes (a register read from an ESP32-family ROM); the
// rest is room for loaders that add bytes it ignores. A longer frame is noise from a chip that is not
// in its loader, and is not held.
constexpr uint64_t MAX_RESPONSE_FRAME = 64;
constexpr std::chrono::milliseconds REGISTER_TIMEOUT = 3s;
constexpr std::chrono::milliseconds SYNC_TIMEOUT = 100ms;
constexpr std::chrono::milliseconds DEFAULT_TIMEOUT = 3s;

common::Unexpected<Error> io_failure(serial::Error error) {
    return common::unexpected(Error(connection_error_from_io(io_error_from_serial(std::move(error)))));
}

common::Unexpected<Error> serial_failure(serial::Error error) {
    return common::unexpected(Error(connection_error_from_serial(std::move(error))));
}

common::Unexpected<Error> connection_failed() {
    return common::unexpected(Error(ConnectionError(ConnectionError::ConnectionFailed{})));
}

common::Unexpected<Error> rom_error(CommandType command, RomErrorKind kind) {
    return common::unexpected(Error(Error::RomError{RomError{command, kind}}));
}

// A time-out inside a request names the request.
Error name_timed_out_command(Error error, CommandType type) {
    auto name = [type](ConnectionError& link_error) {
        if (auto* timeout = std::get_if<ConnectionError::Timeout>(&link_error.kind)) timeout->command.command = type;
    };
    if (auto* connection = std::get_if<Error::Connection>(&error.kind)) name(connection->error);
    if (auto* flashing = std::get_if<Error::Flashing>(&error.kind)) name(flashing->error);
    return error;
}

// The port as the decoder's byte source until the deadline: the port's own time-out only bounds the
// wait between two bytes, so a chip that keeps talking would keep a read going for ever.
class PortReader final : public ByteReader {
public:
    PortReader(serial::Port& port, common::Clock& clock, common::Clock::TimePoint deadline)
        : port_(port), clock_(clock), deadline_(deadline) {}

    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        if (clock_.now() > deadline_) return common::unexpected(serial::Error::timed_out());
        return port_.read(buffer);
    }

private:
    serial::Port& port_;
    common::Clock& clock_;
    common::Clock::TimePoint deadline_;
};

// Collects a request so that it reaches the port in one write; only what overflows the buffer goes
// out early.
class BufferedPortWriter final : public ByteWriter {
public:
    explicit BufferedPortWriter(serial::Port& port) : port_(port) { buffer_.reserve(WRITE_BUFFER_SIZE); }

    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (buffer_.size() + bytes.size() > WRITE_BUFFER_SIZE) {
            auto flushed = flush();
            RETURN_IF_ERROR(flushed);
        }
        if (bytes.size() >= WRITE_BUFFER_SIZE) return port_.write(bytes);
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }

    serial::Result<void> flush() {
        if (buffer_.empty()) return {};
        auto written = port_.write_all(buffer_);
        buffer_.clear();
        return written;
    }

private:
    serial::Port& port_;
    std::vector<uint8_t> buffer_;
};

// One step of a DTR/RTS sequence.
struct LineStep {
    enum class Action { Dtr, Rts, Wait } action;
    bool level = false;
    std::chrono::milliseconds wait{0};
};

constexpr LineStep dtr(bool level) { return {LineStep::Action::Dtr, level}; }
constexpr LineStep rts(bool level) { return {LineStep::Action::Rts, level}; }
constexpr LineStep pause(std::chrono::milliseconds wait) { return {LineStep::Action::Wait, false, wait}; }

serial::Result<void> run_line_steps(serial::Port& port, common::Clock& clock, std::span<const LineStep> steps) {
    for (const LineStep& step : steps) {
        serial::Result<void> done;
        switch (step.action) {
            case LineStep::Action::Dtr: done = port.set_dtr(step.level); break;
            case LineStep::Action::Rts: done = port.set_rts(step.level); break;
            case LineStep::Action::Wait: clock.sleep(step.wait); break;
        }
        if (!done) return done;
    }
    return {};
}

// The loader answers a sync with eight responses; after the first, the rest must be sync answers too.
Result<void> sync_exchange(LoaderConnection& link) {
    auto synced = link.command(Command::Sync{});
    RETURN_IF_ERROR(synced);
    if (auto drained = link.port().drain(); !drained) return io_failure(std::move(drained).error());
    // Lets the loader send the rest of its answers before they are read.
    link.clock().sleep(10ms);
    for (int i = 0; i < EXTRA_SYNC_RESPONSES; ++i) {
        auto response = link.read_response();
        RETURN_IF_ERROR(response);
        if (response->return_op != static_cast<uint8_t>(CommandType::Sync)) {
            return rom_error(CommandType::Sync, RomErrorKind::InvalidMessage);
        }
        if (response->failed()) {
            (void)link.port().drain();
            return rom_error(CommandType::Sync, rom_error_kind_from_byte(response->error));
        }
    }
    return {};
}

Result<void> connect_attempt(LoaderConnection& link, bool extra_delay) {
    if (auto reset = link.reset_to_flash(extra_delay); !reset) return reset;
    for (int i = 0; i < SYNC_TRIES; ++i) {
        if (auto drained = link.port().drain(); !drained) return io_failure(std::move(drained).error());
        if (link.with_timeout(SYNC_TIMEOUT, sync_exchange)) return {};
    }
    return connection_failed();
}

}  // namespace

serial::IoError io_error_from_serial(serial::Error error) {
    serial::IoKind kind = serial::IoKind::Other;
    switch (error.kind) {
        case serial::ErrorKind::NoDevice: kind = serial::IoKind::NotFound; break;
        case serial::ErrorKind::InvalidInput: kind = serial::IoKind::InvalidInput; break;
        case serial::ErrorKind::Unknown: kind = serial::IoKind::Other; break;
        case serial::ErrorKind::Io: kind = error.io_kind; break;
    }
    return serial::IoError{kind, std::move(error.description)};
}

LoaderConnection::LoaderConnection(std::unique_ptr<serial::Port> port, serial::UsbPortDescription port_info,
                                   common::Clock& clock)
    : port_info_(std::move(port_info)), port_(std::move(port)), decoder_(MAX_RESPONSE_FRAME), clock_(clock) {
    common::assume(port_ != nullptr, "a loader link is made without a port");
}

Result<void> LoaderConnection::begin() {
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        if (connect_attempt(*this, attempt % 2 == 1)) {
            if (attempt > 0) common::print_out("\n");
            return {};
        }
        if (attempt + 1 < CONNECT_ATTEMPTS) {
            const bool next_extra = (attempt + 1) % 2 == 1;
            common::print_out(fmt::format("Unable to connect, retrying with {} delay...\n",
                                          next_extra ? "extra" : "default"));
        }
    }
    return connection_failed();
}

Result<void> LoaderConnection::reset_to_flash(bool extra_delay) {
    serial::Result<void> reset;
    if (port_info_.pid == USB_SERIAL_JTAG_PID) {
        // The chip's own USB port reads the two lines as commands, not as wires to its pins: the
        // pairs of changes ask for a restart with the boot pin held low, and each 100 ms lets the
        // chip see a state before the next one.
        static constexpr std::array steps{dtr(false), rts(false), pause(100ms), dtr(true),  rts(false), pause(100ms),
                                          rts(true),  dtr(false), rts(true),    pause(100ms), dtr(false), rts(false)};
        reset = run_line_steps(*port_, clock_, steps);
    } else {
        // On a USB-serial adapter RTS drives the enable pin and DTR the boot pin: 100 ms of enable
        // low is a clean reset; the boot pin is then held low while the chip comes out of reset and
        // reads it (50 ms; 500 ms for boards whose enable pin rises slowly behind a capacitor).
        const std::array steps{dtr(false), rts(true), pause(100ms), dtr(true), rts(false),
                               pause(extra_delay ? 500ms : 50ms), dtr(false)};
        reset = run_line_steps(*port_, clock_, steps);
    }
    if (!reset) return serial_failure(std::move(reset).error());
    return {};
}

Result<uint32_t> LoaderConnection::command(const Command& command) {
    const CommandType type = command.type();
    if (auto written = write_command(command); !written) {
        return common::unexpected(name_timed_out_command(std::move(written).error(), type));
    }
    // The request's time-out bounds the wait for its answer, late answers to earlier requests included.
    const Deadline deadline = deadline_from_now();
    for (int i = 0; i < RESPONSES_PER_REQUEST; ++i) {
        auto response = read_response_until(deadline);
        if (!response) return common::unexpected(name_timed_out_command(std::move(response).error(), type));
        // An answer to an earlier request.
        if (response->return_op != static_cast<uint8_t>(type)) continue;
        if (response->failed()) {
            (void)port_->drain();
            return rom_error(type, rom_error_kind_from_byte(response->error));
        }
        return response->value;
    }
    return connection_failed();
}

Result<uint32_t> LoaderConnection::command_with_timeout(Duration timeout, const Command& command) {
    return with_timeout(timeout, [&command](LoaderConnection& link) { return link.command(command); });
}

Result<uint32_t> LoaderConnection::read_reg(uint32_t address) {
    return command_with_timeout(REGISTER_TIMEOUT, Command::ReadReg{address});
}

Result<void> LoaderConnection::write_reg(uint32_t address, uint32_t value, std::optional<uint32_t> mask) {
    return command_with_timeout(REGISTER_TIMEOUT, Command::WriteReg{address, value, mask}).transform([](uint32_t) {});
}

Result<void> LoaderConnection::write_command(const Command& command) {
    if (auto cleared = port_->clear_input(); !cleared) return serial_failure(std::move(cleared).error());
    static constexpr std::array<uint8_t, 1> end{SLIP_END};
    BufferedPortWriter writer(*port_);
    SlipEncoder encoder(writer);
    serial::Result<void> written = burnkit::write_all(writer, end);
    if (written) written = command_write(command, encoder);
    if (written) written = burnkit::write_all(writer, end);
    // A failed hand-over is reported, also for requests whose response nobody waits for.
    if (written) written = writer.flush();
    if (!written) return io_failure(std::move(written).error());
    return {};
}

LoaderConnection::Deadline LoaderConnection::deadline_from_now() { return clock_.now() + port_->timeout(); }

Result<std::vector<uint8_t>> LoaderConnection::read(std::size_t min_count) {
    return read_until(min_count, deadline_from_now());
}

Result<std::vector<uint8_t>> LoaderConnection::read_until(std::size_t min_count, Deadline deadline) {
    std::vector<uint8_t> bytes;
    bytes.reserve(RECEIVE_ROOM);
    VectorWriter sink(bytes);
    PortReader source(*port_, clock_, deadline);
    while (bytes.size() < min_count) {
        auto decoded = decoder_.decode(source, sink);
        if (decoded) continue;
        SlipDecodeError failure = std::move(decoded).error();
        switch (failure.kind) {
            case SlipDecodeError::Kind::OversizedPacket:
                return common::unexpected(Error(ConnectionError(ConnectionError::OverSizedPacket{})));
            case SlipDecodeError::Kind::FramingError:
            case SlipDecodeError::Kind::EndOfStream:
                return common::unexpected(Error(ConnectionError(ConnectionError::FramingError{})));
            case SlipDecodeError::Kind::ReadError:
                return io_failure(std::move(failure.io));
        }
    }
    return bytes;
}

Result<CommandResponse> LoaderConnection::read_response() { return read_response_until(deadline_from_now()); }

Result<CommandResponse> LoaderConnection::read_response_until(Deadline deadline) {
    auto bytes = read_until(COMMAND_RESPONSE_SIZE, deadline);
    RETURN_IF_ERROR(bytes);
    auto response = decode_command_response(*bytes);
    common::assume(response.has_value(), "a response of ten bytes did not decode");
    return *response;
}

serial::Result<void> reset_after_flash(serial::Port& port, uint16_t pid, common::Clock& clock) {
    // Lets the loader finish what it was last asked before the chip restarts.
    clock.sleep(100ms);
    if (pid == USB_SERIAL_JTAG_PID) {
        // The chip's own USB port asked for a restart with the boot pin left high.
        static constexpr std::array steps{dtr(false), pause(100ms), rts(true), dtr(false),
                                          rts(true),  pause(100ms), rts(false)};
        return run_line_steps(port, clock, steps);
    }
    // Enable held low for 100 ms with the boot pin left high: the chip restarts into its application.
    static constexpr std::array steps{rts(true), pause(100ms), rts(false)};
    return run_line_steps(port, clock, steps);
}

std::chrono::milliseconds timeout_for_size(CommandType type, uint32_t size) {
    auto per_megabyte = [size](double rate_ms) {
        // A 32-bit size keeps the product far inside the count's range; the cast truncates toward zero.
        const auto ms = static_cast<std::chrono::milliseconds::rep>(static_cast<double>(size) / 1'000'000.0 * rate_ms);
        return std::max(std::chrono::milliseconds(ms), DEFAULT_TIMEOUT);
    };
    switch (type) {
        case CommandType::FlashBegin:
        case CommandType::FlashDeflateBegin:
        case CommandType::EraseRegion: return per_megabyte(30000);
        case CommandType::FlashData:
        case CommandType::FlashDeflateData: return per_megabyte(40000);
        case CommandType::MemEnd: return 50ms;
        case CommandType::Sync: return SYNC_TIMEOUT;
        case CommandType::EraseFlash: return 120s;
        default: return DEFAULT_TIMEOUT;
    }
}

}  // namespace burnkit
