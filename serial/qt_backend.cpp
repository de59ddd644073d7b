#include "serial/qt_backend.h"

#include <poll.h>
#include <termios.h>

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "serial/device_lock.h"
#include "serial/errno_error.h"
#include "serial/tty_speed.h"

namespace serial {

namespace {

// A rate the driver rounds by more than this is one the far end will not understand.
constexpr uint32_t BAUD_TOLERANCE_PERCENT = 3;

Error error_from_qt(QSerialPort::SerialPortError code, const QString& text) {
    std::string description = text.toStdString();
    switch (code) {
        case QSerialPort::DeviceNotFoundError: return Error{ErrorKind::NoDevice, IoKind::Other, description};
        case QSerialPort::PermissionError: return Error::io(IoKind::PermissionDenied, description);
        case QSerialPort::OpenError: return Error::io(IoKind::AlreadyExists, description);
        case QSerialPort::ParityError:
        case QSerialPort::FramingError:
        case QSerialPort::BreakConditionError: return Error::io(IoKind::InvalidData, description);
        case QSerialPort::ResourceError: return Error::io(IoKind::BrokenPipe, description);
        case QSerialPort::UnsupportedOperationError: return Error::io(IoKind::Unsupported, description);
        case QSerialPort::TimeoutError: return Error::io(IoKind::TimedOut, description);
        case QSerialPort::WriteError:
        case QSerialPort::ReadError:
        case QSerialPort::NotOpenError: return Error::io(IoKind::Other, description);
        case QSerialPort::NoError:
        case QSerialPort::UnknownError: break;
    }
    return Error{ErrorKind::Unknown, IoKind::Other, description};
}

std::optional<std::string> optional_text(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

// The device file that QSerialPort opens for a port name: a path as it is, a bare name below /dev.
std::string device_path(const std::string& name) {
    bool is_path = name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
    return is_path ? name : "/dev/" + name;
}

bool valid_baud_rate(uint32_t baud) { return baud != 0 && baud <= INT32_MAX; }

int qt_msecs(Timeout timeout) {
    return static_cast<int>(std::clamp<Timeout::rep>(timeout.count(), 0, INT_MAX));
}

// A port opened through QSerialPort. The QSerialPort lives in the thread that opened the port and
// is used only through its blocking calls, so no event loop (and no application object) is needed.
class QtPort final : public Port {
public:
    QtPort(std::string name, DeviceLock lock, Timeout timeout)
        : name_(std::move(name)), lock_(std::move(lock)), timeout_(timeout) {}

    Result<void> open(uint32_t baud) {
        port_.setPortName(QString::fromStdString(name_));
        if (!port_.open(QIODevice::ReadWrite)) return common::unexpected(take_error());
        bool configured = port_.setDataBits(QSerialPort::Data8) && port_.setParity(QSerialPort::NoParity) &&
                          port_.setStopBits(QSerialPort::OneStop) &&
                          port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!configured) return common::unexpected(take_error());
        return set_baud_rate(baud);
    }

    const std::string& name() const override { return name_; }

    Result<std::size_t> read(std::span<uint8_t> buffer) override {
        if (buffer.empty()) return std::size_t{0};
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(qt_msecs(timeout_))) {
            return common::unexpected(take_error());
        }
        qint64 count = port_.read(reinterpret_cast<char*>(buffer.data()), static_cast<qint64>(buffer.size()));
        if (count < 0) return common::unexpected(take_error());
        if (count == 0) return common::unexpected(Error::timed_out());
        return static_cast<std::size_t>(count);
    }

    // QSerialPort only buffers what it is given and sends it while waiting for it to be written,
    // so a write returns once the system has taken every byte.
    Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (bytes.empty()) return std::size_t{0};
        auto size = static_cast<qint64>(bytes.size());
        if (port_.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
            return common::unexpected(take_error());
        }
        if (auto pushed = push_output(); !pushed) return common::unexpected(std::move(pushed).error());
        return bytes.size();
    }

    Result<void> drain() override {
        if (auto pushed = push_output(); !pushed) return pushed;
        if (::tcdrain(static_cast<int>(port_.handle())) != 0) {
            int code = errno;
            return common::unexpected(hung_up() ? Error::no_device() : error_from_errno(code));
        }
        return {};
    }

    Timeout timeout() const override { return timeout_; }

    Result<void> set_timeout(Timeout timeout) override {
        timeout_ = timeout;
        return {};
    }

    // What the driver really runs at, not what was asked for.
    Result<uint32_t> baud_rate() const override { return tty_speed(static_cast<int>(port_.handle())); }

    Result<void> set_baud_rate(uint32_t baud) override {
        if (!valid_baud_rate(baud)) return common::unexpected(Error::invalid_baud_rate(baud));
        if (!port_.setBaudRate(static_cast<qint32>(baud))) return common::unexpected(take_error());
        auto actual = baud_rate();
        RETURN_IF_ERROR(actual);
        uint32_t off = *actual > baud ? *actual - baud : baud - *actual;
        if (uint64_t{off} * 100 > uint64_t{baud} * BAUD_TOLERANCE_PERCENT) {
            return common::unexpected(Error::io(
                IoKind::Unsupported, fmt::format("The port runs at {} baud instead of {} baud", *actual, baud)));
        }
        return {};
    }

    Result<void> set_dtr(bool level) override { return checked(port_.setDataTerminalReady(level)); }
    Result<void> set_rts(bool level) override { return checked(port_.setRequestToSend(level)); }
    Result<void> clear_input() override { return checked(port_.clear(QSerialPort::Input)); }

private:
    // The port's last error, cleared so that the next call starts afresh. A line that hung up
    // (device unplugged) makes Qt report a read or write error with a stale system text.
    Error take_error() {
        Error error = hung_up() ? Error::no_device() : error_from_qt(port_.error(), port_.errorString());
        port_.clearError();
        return error;
    }

    bool hung_up() const {
        if (!port_.isOpen()) return false;
        pollfd line{static_cast<int>(port_.handle()), 0, 0};
        return ::poll(&line, 1, 0) > 0 && (line.revents & POLLHUP) != 0;
    }

    Result<void> checked(bool done) {
        if (!done) return common::unexpected(take_error());
        return {};
    }

    // Hands everything buffered to the system; each wait allows one time-out without progress.
    // On failure the rest is dropped, so that it cannot go out behind the caller's back later.
    Result<void> push_output() {
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(qt_msecs(timeout_))) {
                Error error = take_error();
                port_.clear(QSerialPort::Output);
                port_.clearError();
                return common::unexpected(std::move(error));
            }
        }
        return {};
    }

    std::string name_;
    DeviceLock lock_;  // declared before the port: released only after the port has closed
    Timeout timeout_;
    QSerialPort port_;
};

}  // namespace

Result<std::vector<DetectedPort>> QtBackend::list_ports() {
    std::vector<DetectedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        DetectedPort port;
        port.port_name = info.systemLocation().toStdString();
        if (info.hasVendorIdentifier()) {
            port.type = PortType::Usb;
            port.usb.vid = info.vendorIdentifier();
            port.usb.pid = info.hasProductIdentifier() ? info.productIdentifier() : 0;
            port.usb.serial_number = optional_text(info.serialNumber());
            port.usb.manufacturer = optional_text(info.manufacturer());
            port.usb.product = optional_text(info.description());
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

Result<std::unique_ptr<Port>> QtBackend::open(const std::string& name, uint32_t baud, Timeout timeout) {
    if (!valid_baud_rate(baud)) return common::unexpected(Error::invalid_baud_rate(baud));
    auto lock = DeviceLock::acquire(device_path(name), name);
    RETURN_IF_ERROR(lock);
    auto port = std::make_unique<QtPort>(name, std::move(lock).value(), timeout);
    if (auto opened = port->open(baud); !opened) return common::unexpected(std::move(opened).error());
    return std::unique_ptr<Port>(std::move(port));
}

}  // namespace serial
