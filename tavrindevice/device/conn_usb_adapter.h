#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "serial/backend.h"
#include "common/clock.h"
#include "common/result.h"
#include "tavrincomm/enums/dev_conn_type.h"
#include "tavrindevice/device/conn_adapter_interface.h"
#include "tavrindevice/device/conn_create_error.h"
#include "tavrindevice/device/device_info.h"
#include "tavrindevice/device/line_buffer.h"

namespace tavrindevice {

// Target of the link's log records.
inline constexpr const char* CONN_USB_ADAPTER_LOG_TARGET = "tavrindevice::device::conn_usb_adapter";

// Read time-out that suits a USB serial adapter, by its USB ids.
serial::Timeout read_timeout_for(uint16_t vid, uint16_t pid);

// The device link over a USB serial port.
class ConnUsbAdapter final : public ConnAdapter {
public:
    using Created = common::Result<std::unique_ptr<ConnAdapter>, ConnCreateError>;

    // Opens the port of a `UsbSP` connection type through the backend, with its adapter's read
    // time-out. Instants and sleeps go through the clock; both must outlive the link.
    static Created create(serial::Backend& backend, common::Clock& clock, tavrincomm::DevConnType conn_type,
                          std::optional<DeviceInfo> device_info);

    bool check_connection() override;
    bool can_send() override;
    bool gave_up() const override;
    serial::IoResult<bool> reconnect() override;
    serial::IoResult<bool> close() override;
    serial::IoResult<Bytes> read_line() override;
    serial::IoResult<std::size_t> write(std::span<const uint8_t> bytes) override;
    serial::IoResult<std::size_t> write_all(std::span<const uint8_t> bytes) override;
    serial::IoResult<Bytes> send_and_read(std::span<const uint8_t> bytes, std::chrono::nanoseconds timeout) override;
    void queue_bytes(std::span<const uint8_t> bytes) override;
    void start_security(uint64_t total, bool begin) override;
    std::optional<Bytes> encode_packet(uint64_t index, std::span<const uint8_t> data) override;
    serial::IoResult<TransferStep> pump_transfer() override;
    serial::IoResult<TransferStep> send_queue_and_poll(bool skip) override;
    serial::IoResult<void> drain_port() override;
    void reset_buffers() override;
    bool is_done() const override;
    void set_send_allowed(bool allowed) override;
    bool always_true() const override;
    std::chrono::nanoseconds since_last_send() const override;
    void set_done() override;

private:
    ConnUsbAdapter(serial::Backend& backend, common::Clock& clock, std::unique_ptr<serial::Port> port,
                   std::string port_name, std::optional<DeviceInfo> device_info);

    serial::IoResult<bool> give_up();
    // Writes the packet due, or the rest of one the port took in part; the packet once it is whole
    // on the wire.
    std::optional<Bytes> send_packet_part();
    // Reads one line and hands it to handle_device_line.
    std::optional<Bytes> poll_device_line();
    // Absent: no use for the line; empty: the protocol consumed it; else the device's data.
    std::optional<Bytes> handle_device_line(Bytes line);
    void take_security_answer(const Bytes& line);
    void apply_tag(const Bytes& line);

    serial::Backend& backend_;
    common::Clock& clock_;
    std::unique_ptr<serial::Port> port_;
    std::map<uint64_t, Bytes> packets_;
    // The packet on its way out, and how many of its bytes the port has taken (0: none under way).
    Bytes packet_sending_;
    std::size_t packet_written_ = 0;
    common::Clock::TimePoint last_send_;
    common::Clock::TimePoint last_activity_;
    std::optional<DeviceInfo> device_info_;
    std::optional<Bytes> link_key_;
    uint64_t total_packets_ = 0;
    uint64_t next_packet_ = 0;
    std::string port_name_;
    LineBuffer rx_buffer_;
    Bytes tx_queue_;
    uint32_t reconnect_count_ = 0;
    bool send_allowed_ = true;
    bool done_ = false;
    bool reconnecting_ = false;
    bool given_up_ = false;
};

}  // namespace tavrindevice
