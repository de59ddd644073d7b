/*
 * Implements the device link over a USB serial port at 115200 baud. create accepts only USB serial
 * types, opens the port and picks a read time-out from the adapter's USB ids. A link counts as
 * stale when it has given up, has had no read or write for five seconds, or has lost its port.
 * check_connection then starts a reconnect, which reopens the port after a one-second wait. Reads
 * buffer the received bytes and hand them out one line at a time.
 */
#include "tavrindevice/device/conn_usb_adapter.h"

#include <spdlog/spdlog.h>

#include "common/broken_assumption.h"

namespace tavrindevice {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t BAUD = 115200;
constexpr serial::Timeout OPEN_TIMEOUT = 100ms;
constexpr std::size_t READ_CHUNK = 255;
constexpr uint32_t MAX_RECONNECTS = 3;
// A link with no read or write activity for this long counts as stale.
constexpr auto IDLE_LIMIT = 5s;

spdlog::logger& log() {
    // The program installs no sink: a logger without sinks discards its records unless a test adds one.
    static const std::shared_ptr<spdlog::logger> logger = [] {
        // Reuses a logger already registered under this name, e.g. by a test, because spdlog
        // refuses to register a name twice.
        if (auto existing = spdlog::get(CONN_USB_ADAPTER_LOG_TARGET)) return existing;
        auto created = std::make_shared<spdlog::logger>(CONN_USB_ADAPTER_LOG_TARGET);
        spdlog::register_logger(created);
        return created;
    }();
    return *logger;
}

serial::Result<std::unique_ptr<serial::Port>> open_port(serial::Backend& backend, const std::string& name) {
    return backend.open(name, BAUD, OPEN_TIMEOUT);
}

void set_read_timeout(serial::Port& port, serial::Timeout timeout) {
    // A port whose time-out cannot be set right after opening is a broken assumption, not a link
    // error.
    common::assume(port.set_timeout(timeout).has_value(), "the read time-out of a port just opened could not be set");
}

const tavrincomm::UsbSP* usb_serial(const tavrincomm::DevConnType& conn_type) {
    return std::get_if<tavrincomm::UsbSP>(&conn_type);
}

serial::IoError from_serial(const serial::Error& error) {
    // Keeps the I/O kind of an I/O error and files every other serial error under Other, with its
    // description.
    return serial::IoError{error.kind == serial::ErrorKind::Io ? error.io_kind : serial::IoKind::Other, error.description};
}

}  // namespace

serial::Timeout read_timeout_for(uint16_t vid, uint16_t pid) {
    // One adapter id pair reads with a 25 ms time-out; every other device gets 60 ms.
    if (vid == 0x1A86 && pid == 0x7523) return 25ms;
    return 60ms;
}

ConnUsbAdapter::Created ConnUsbAdapter::create(serial::Backend& backend, common::Clock& clock,
                                               tavrincomm::DevConnType conn_type,
                                               std::optional<DeviceInfo> device_info) {
    const tavrincomm::UsbSP* usb = usb_serial(conn_type);
    if (usb == nullptr) return common::unexpected(ConnCreateError::no_creator());
    auto opened = open_port(backend, usb->port_name);
    if (!opened) return common::unexpected(ConnCreateError::open_failed(opened.error().description));
    std::unique_ptr<serial::Port> port = std::move(opened).value();
    set_read_timeout(*port, read_timeout_for(usb->info.vid, usb->info.pid));
    return std::unique_ptr<ConnAdapter>(
        new ConnUsbAdapter(backend, clock, std::move(port), usb->port_name, std::move(device_info)));
}

// The send and activity times both start at creation, so a new link counts as fresh for five
// seconds.
ConnUsbAdapter::ConnUsbAdapter(serial::Backend& backend, common::Clock& clock, std::unique_ptr<serial::Port> port,
                               std::string port_name, std::optional<DeviceInfo> device_info)
    : backend_(backend),
      clock_(clock),
      port_(std::move(port)),
      last_send_(clock.now()),
      last_activity_(last_send_),
      device_info_(std::move(device_info)),
      port_name_(std::move(port_name)) {}

bool ConnUsbAdapter::check_connection() {
    // A fresh link that has not given up is usable while it has a port, and waits out a running
    // reconnect without one. In every other case a reconnect is started unless one is already
    // running, and false is returned even if that reconnect succeeds.
    if (!given_up_ && clock_.now() - last_activity_ < IDLE_LIMIT) {
        if (port_) return true;
        if (reconnecting_) return false;
    } else if (reconnecting_) {
        return false;
    }
    (void)reconnect();
    return false;
}

bool ConnUsbAdapter::can_send() { return check_connection() && send_allowed_; }

bool ConnUsbAdapter::gave_up() const { return given_up_; }

serial::IoResult<bool> ConnUsbAdapter::give_up() {
    given_up_ = true;
    send_allowed_ = false;
    return common::unexpected(serial::other_io_error("尝试连接失败！"));
}

serial::IoResult<bool> ConnUsbAdapter::reconnect() {
    // Without the scan record there is no adapter id to restore the read time-out from.
    if (!device_info_) return give_up();
    if (++reconnect_count_ > MAX_RECONNECTS) return give_up();

    // While this flag is set, check_connection answers false without starting another reconnect; a
    // failed reopen below leaves it set.
    reconnecting_ = true;
    send_allowed_ = false;
    port_.reset();
    clock_.sleep(1s);
    log().info("INFO\t\t设备端[{}]尝试重新连接({})!", port_name_, reconnect_count_);

    auto opened = open_port(backend_, port_name_);
    if (!opened) {
        log().info("INFO\t\t设备端[{}]尝试连接失败!", port_name_);
        return give_up();
    }
    std::unique_ptr<serial::Port> port = std::move(opened).value();
    const tavrincomm::UsbSP* usb = usb_serial(device_info_->conn_type);
    // The read time-out comes from the record's USB ids, or is the open time-out when the record
    // is not a USB serial type.
    set_read_timeout(*port, usb != nullptr ? read_timeout_for(usb->info.vid, usb->info.pid) : OPEN_TIMEOUT);
    port_ = std::move(port);
    // A line cut off by the reconnect must not run into the first line of the new session.
    rx_buffer_.clear();
    reconnecting_ = false;
    // A success clears the attempt count, so the limit of three counts only attempts made since
    // the last successful reconnect.
    reconnect_count_ = 0;
    send_allowed_ = true;
    return true;
}

serial::IoResult<bool> ConnUsbAdapter::close() {
    port_.reset();
    return true;
}

serial::IoResult<Bytes> ConnUsbAdapter::read_line() {
    // While a line is held, what the device sends next waits in the port's own buffer: taking one
    // line per read would let a talkative device pile up received bytes without bound.
    if (auto held = rx_buffer_.take_line()) return std::move(*held);
    if (port_) {
        uint8_t chunk[READ_CHUNK];
        // One read of at most one chunk; only bytes actually received count as activity and reach
        // the buffer.
        auto got = port_->read(chunk);
        // A silent device is the normal case here: the read's time-out is not an error of the link.
        if (got && *got > 0) {
            last_activity_ = clock_.now();
            rx_buffer_.append(std::span(chunk, *got));
        }
    }
    auto line = rx_buffer_.take_line();
    // Having no complete line, even with no port at all, is reported as a read failure.
    if (!line) return common::unexpected(serial::other_io_error("读取失败！"));
    return std::move(*line);
}

serial::IoResult<std::size_t> ConnUsbAdapter::write(std::span<const uint8_t> bytes) {
    // With no port, or on a failed write, this reports zero bytes rather than an error;
    // send_and_read treats zero as a failure.
    if (!port_) return std::size_t{0};
    auto written = port_->write(bytes);
    if (!written) {
        log().info("写入失败:{}", written.error().description);
        return std::size_t{0};
    }
    last_activity_ = clock_.now();
    return *written;
}

serial::IoResult<std::size_t> ConnUsbAdapter::write_all(std::span<const uint8_t> bytes) {
    if (!port_ || !port_->write_all(bytes)) return std::size_t{0};
    last_activity_ = clock_.now();
    return bytes.size();
}

serial::IoResult<Bytes> ConnUsbAdapter::send_and_read(std::span<const uint8_t> bytes, std::chrono::nanoseconds) {
    auto written = write(bytes);
    if (!written || *written == 0) return common::unexpected(serial::other_io_error("写入失败！"));
    return read_line();
}

serial::IoResult<void> ConnUsbAdapter::drain_port() {
    if (!port_) return {};
    auto drained = port_->drain();
    if (!drained) return common::unexpected(from_serial(drained.error()));
    return {};
}

void ConnUsbAdapter::reset_buffers() {
    if (!port_) return;
    tx_queue_.clear();
    packets_ = {};
    packet_written_ = 0;
    rx_buffer_.clear();
    next_packet_ = 0;
}

bool ConnUsbAdapter::is_done() const { return done_; }

void ConnUsbAdapter::set_send_allowed(bool allowed) { send_allowed_ = allowed; }

bool ConnUsbAdapter::always_true() const { return true; }

std::chrono::nanoseconds ConnUsbAdapter::since_last_send() const { return clock_.now() - last_send_; }

void ConnUsbAdapter::set_done() { done_ = true; }

}  // namespace tavrindevice
