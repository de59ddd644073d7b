#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <string>
#include <vector>

#include "tavrindevice/device/conn_usb_adapter.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/sim_device/sim_backend.h"

namespace {

using namespace std::chrono_literals;
using tavrindevice::Bytes;
using testing_support::Reply;
using testing_support::SimDevice;
using testing_support::tag_line;

constexpr uint64_t TOTAL = 16;
constexpr uint64_t PAUSED_AFTER = 3;
constexpr uint64_t LOST = 6;

// Packet data with every awkward byte in it: line ends, the frame and tag starts, 0x00 and 0xFF.
std::vector<std::string> transfer_data() {
    std::vector<std::string> data;
    for (uint64_t i = 0; i < TOTAL; ++i) {
        std::string packet("\n\r#!<\0\xFF", 7);
        for (int j = 0; j < 40; ++j) packet += static_cast<char>((i * 40 + j) * 7);
        data.push_back(packet);
    }
    return data;
}

uint64_t s_index(const Bytes& packet) { return packet.at(1) | packet.at(2) << 8 | packet.at(3) << 16; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::optional<Bytes> encode(tavrindevice::ConnAdapter& link, const std::vector<std::string>& data, uint64_t i) {
    return link.encode_packet(i, {reinterpret_cast<const uint8_t*>(data[i].data()), data[i].size()});
}

// What a transfer did, seen from the link.
struct Transfer {
    bool keyed = false;
    std::vector<uint64_t> sent;
    std::vector<uint64_t> sent_while_paused;
    int paused_steps = 0;
    std::string printed;
};

// Handshake, every packet kept, then steps until the device reports done (or time runs out). Standard
// output is captured throughout, so nothing here may stop the test.
Transfer run_transfer(tavrindevice::ConnAdapter& link, const std::vector<std::string>& data) {
    Transfer transfer;
    testing::internal::CaptureStdout();
    link.start_security(TOTAL, true);
    const auto handshake_deadline = std::chrono::steady_clock::now() + 5s;
    while (!(transfer.keyed = encode(link, data, 0).has_value()) &&
           std::chrono::steady_clock::now() < handshake_deadline) {
        (void)link.pump_transfer();
    }
    for (uint64_t i = 1; i < TOTAL; ++i) (void)encode(link, data, i);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (transfer.keyed && !link.is_done() && std::chrono::steady_clock::now() < deadline) {
        const bool allowed = link.can_send();
        const auto sent = link.pump_transfer().value().sent;
        if (!allowed) ++transfer.paused_steps;
        if (!sent) continue;
        transfer.sent.push_back(s_index(*sent));
        if (!allowed) transfer.sent_while_paused.push_back(s_index(*sent));
    }
    (void)link.pump_transfer();
    transfer.printed = testing_support::captured_stdout();
    return transfer;
}

// A whole transfer with real threads and time: the device runs on a pseudo-terminal and the link
// reads it through the real serial code.
TEST(PacketTransfer, WholeTransferAgainstTheSimulatedDeviceOnAPseudoTerminal) {
    auto device = std::make_shared<SimDevice>();
    device->speak_packets('S', 0xC7);
    device->after_packet(PAUSED_AFTER, Reply{{{{}, tag_line("TP")}, {300ms, tag_line("TR")}}});
    device->lose_packet(LOST);
    device->after_packet(TOTAL - 1, Reply::line(tag_line("TO")));
    testing_support::SimBackend backend;
    const std::string port = backend.add_pty_device(device);

    tavrindevice::DeviceInfo info;
    info.conn_type = tavrincomm::UsbSP{port, {testing_support::CP2102.vid, testing_support::CP2102.pid, {}, {}, {}}};
    info.kind = tavrindevice::Coded{"123", "", "S"};
    auto created = tavrindevice::ConnUsbAdapter::create(backend, common::system_clock(), info.conn_type, info);
    ASSERT_TRUE(created);
    tavrindevice::ConnAdapter& link = **created;
    const std::vector<std::string> data = transfer_data();

    const Transfer transfer = run_transfer(link, data);
    const std::string& printed = transfer.printed;

    ASSERT_TRUE(transfer.keyed) << printed;
    ASSERT_TRUE(link.is_done()) << printed;
    EXPECT_TRUE(transfer.sent_while_paused.empty()) << "a packet went out during the pause";
    EXPECT_EQ(device->handshakes(), 1);
    EXPECT_EQ(device->packets(), data);  // each packet once, in order, unscrambled
    for (const std::string& refusal : device->refusals()) {
        EXPECT_TRUE(refusal.starts_with("packet ") || refusal.starts_with("repeated packet ")) << refusal;
    }
    const std::vector<uint64_t>& sent = transfer.sent;
    EXPECT_GE(std::count(sent.begin(), sent.end(), LOST), 2) << "the lost packet was not sent again";
    for (uint64_t i = 0; i < TOTAL; ++i) EXPECT_NE(std::find(sent.begin(), sent.end(), i), sent.end()) << i;
    EXPECT_GT(transfer.paused_steps, 0);

    EXPECT_TRUE(contains(printed, "IO_SECURITY_REQUEST_MARK:[62, ")) << printed;
    EXPECT_TRUE(contains(printed, "IO_SECURITY_RESPONSE_MARK:Some([199])\n")) << printed;
    EXPECT_TRUE(contains(printed, "TP_PKG_MARK:[33, 84, 80, 13, 10]\n")) << printed;
    EXPECT_TRUE(contains(printed, "TR_PKG_MARK:[33, 84, 82, 13, 10]\n")) << printed;
    EXPECT_TRUE(contains(printed, "LOST_PKG_MARK:0:[5, 0, 0]:5\n")) << printed;
    EXPECT_TRUE(contains(printed, "TO_PKG_MARK:[33, 84, 79, 13, 10]\n")) << printed;

    // The counter reached the count: the link is back to idle, without a key.
    EXPECT_FALSE(encode(link, data, 0));
}

}  // namespace
