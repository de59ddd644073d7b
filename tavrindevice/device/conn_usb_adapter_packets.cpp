// The device packet protocol on the USB serial link: security handshake, framing, flow control.
#include "tavrindevice/device/conn_usb_adapter.h"

#include <fmt/format.h>

#include <algorithm>

#include "tavrincomm/comm/utils.h"
#include "tavrindevice/device/device_tag.h"
#include "tavrindevice/device/packet_family.h"
#include "tavrindevice/device/packet_marks.h"
#include "tavrindevice/device/security_request.h"

namespace tavrindevice {

namespace {

using namespace std::chrono_literals;

// A pause by the device ends by itself once this much time has passed without a send.
constexpr auto PAUSE_RELEASE = 10s;
constexpr std::size_t GM_ANSWER_SIZE = 18;
// Lines this short are device data, never a protocol line.
constexpr std::size_t S_DATA_LINE_MAX = 3;

void print_line_mark(std::string_view name, const Bytes& line) {
    print_mark(fmt::format("{}:{}", name, byte_list_text(line)));
}

// Takes the first `count` bytes (those the port took) off the bytes due and returns them.
Bytes take_written(Bytes& due, std::size_t count) {
    const auto end = due.begin() + static_cast<std::ptrdiff_t>(std::min(count, due.size()));
    Bytes written(due.begin(), end);
    due.erase(due.begin(), end);
    return written;
}

}  // namespace

void ConnUsbAdapter::queue_bytes(std::span<const uint8_t> bytes) {
    tx_queue_.insert(tx_queue_.end(), bytes.begin(), bytes.end());
}

void ConnUsbAdapter::start_security(uint64_t total, bool begin) {
    done_ = false;
    if (!begin) {
        ++next_packet_;
        return;
    }
    link_key_.reset();
    packets_.clear();
    packet_written_ = 0;
    next_packet_ = 0;
    total_packets_ = total;
    const Bytes request = security_request();
    print_line_mark("IO_SECURITY_REQUEST_MARK", request);
    (void)write(request);
}

std::optional<Bytes> ConnUsbAdapter::encode_packet(uint64_t index, std::span<const uint8_t> data) {
    if (index == 0) next_packet_ = 0;
    if (!link_key_) return std::nullopt;
    const auto family = packet_family(device_info_);
    if (!family) return std::nullopt;
    Bytes packet = *family == PacketFamily::GM ? tavrincomm::build_gm_packet(*link_key_, index, data)
                                               : tavrincomm::build_s_packet(*link_key_, index, data);
    packets_.insert_or_assign(index, packet);
    return packet;
}

serial::IoResult<TransferStep> ConnUsbAdapter::pump_transfer() {
    TransferStep step;
    if (packet_written_ == 0 && next_packet_ != 0 && next_packet_ == total_packets_) {
        packets_.clear();
        total_packets_ = 0;
        next_packet_ = 0;
        link_key_.reset();
    } else if (send_allowed_ && link_key_) {
        step.sent = send_packet_part();
    }
    step.reply = poll_device_line();
    return step;
}

std::optional<Bytes> ConnUsbAdapter::send_packet_part() {
    // The device reads a packet as one frame: once part of one is on the wire, its rest goes first.
    const bool starting = packet_written_ == 0;
    if (starting) {
        const auto due = packets_.find(next_packet_);
        if (due == packets_.end()) return std::nullopt;
        packet_sending_ = due->second;
    }
    auto written = write(std::span<const uint8_t>(packet_sending_).subspan(packet_written_));
    if (!written || *written == 0) return std::nullopt;
    last_send_ = last_activity_ = clock_.now();
    if (starting) ++next_packet_;
    packet_written_ = std::min(packet_written_ + *written, packet_sending_.size());
    if (packet_written_ < packet_sending_.size()) return std::nullopt;
    packet_written_ = 0;
    return std::move(packet_sending_);
}

serial::IoResult<TransferStep> ConnUsbAdapter::send_queue_and_poll(bool skip) {
    TransferStep step;
    if (!skip) {
        if (check_connection() && !tx_queue_.empty() && port_) {
            auto written = port_->write(tx_queue_);
            if (!written) {
                send_allowed_ = false;
            } else {
                last_send_ = last_activity_ = clock_.now();
                send_allowed_ = true;
                if (*written > 0) step.sent = take_written(tx_queue_, *written);
            }
        }
        if (clock_.now() - last_send_ > PAUSE_RELEASE) {
            last_send_ = last_activity_ = clock_.now();
            send_allowed_ = true;
        }
    }
    step.reply = poll_device_line();
    return step;
}

std::optional<Bytes> ConnUsbAdapter::poll_device_line() {
    auto line = read_line();
    if (!line) return std::nullopt;
    return handle_device_line(std::move(line).value());
}

std::optional<Bytes> ConnUsbAdapter::handle_device_line(Bytes line) {
    const auto family = packet_family(device_info_);
    if (!family) return std::nullopt;
    if (*family == PacketFamily::GM) {
        if (line.size() == GM_ANSWER_SIZE && line.front() == '#') {
            link_key_ = Bytes{*answer_link_key(line)};
            return std::nullopt;
        }
        return line;
    }
    if (line.size() <= S_DATA_LINE_MAX) return line;
    if (line.front() == '<') {
        take_security_answer(line);
        return Bytes{};
    }
    if (line.front() == '!') {
        apply_tag(line);
        return Bytes{};
    }
    return line;
}

void ConnUsbAdapter::take_security_answer(const Bytes& line) {
    const auto key = answer_link_key(line);
    // Too short to carry the key: the link keeps the key it has.
    if (!key) return;
    print_line_mark("IO_SECURITY_RESPONSE_MARK", line);
    link_key_ = Bytes{*key};
    print_mark(fmt::format("IO_SECURITY_RESPONSE_MARK:{}", link_key_text(link_key_)));
}

void ConnUsbAdapter::apply_tag(const Bytes& line) {
    const auto tag = parse_device_tag(line);
    if (!tag) return;
    if (const auto* lost = std::get_if<LostPacketTag>(&*tag)) {
        // A report past the last packet would leave the transfer with nothing to send and no end.
        if (lost->index >= total_packets_) return;
        next_packet_ = lost->index + 1;
        print_mark(fmt::format("LOST_PKG_MARK:0:{}:{}", byte_list_text(lost->bytes), lost->index));
    } else if (std::holds_alternative<PauseTag>(*tag)) {
        // A pause means something only once a packet went out.
        if (next_packet_ == 0) return;
        send_allowed_ = false;
        print_line_mark("TP_PKG_MARK", line);
    } else if (std::holds_alternative<ResumeTag>(*tag)) {
        send_allowed_ = true;
        print_line_mark("TR_PKG_MARK", line);
    } else {
        done_ = true;
        print_line_mark("TO_PKG_MARK", line);
    }
}

}  // namespace tavrindevice
