/*
 * Plays the device side of an in-memory serial link. Each host write triggers on_input, which
 * SLIP-decodes every complete frame on the device end and records it as a PeerRequest. When a
 * script is set, on_input writes the script's answer straight back. The helpers below build
 * SLIP-framed response bytes for such scripts, and register_script combines them into a
 * register-read responder. The peer owns the fake clock that the link and any LoaderConnection
 * from connect share.
 */
#include "tests/support/sim_chip/loader_peer.h"

#include <array>

#include "burnkit/protocol/byte_stream.h"
#include "burnkit/protocol/command_type.h"
#include "burnkit/protocol/little_endian.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t HOST_BAUD = 115200;
// A request frame has an eight-byte head; the opcode is its second byte and the data follow the
// head.
constexpr std::size_t REQUEST_HEADER_SIZE = 8;

// Whatever has arrived on the device end, then the end of the stream.
class DrainReader final : public burnkit::ByteReader {
public:
    explicit DrainReader(serial::Port& port) : port_(port) {}
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        auto got = port_.read(buffer);
        // A time-out on the device port means nothing more has arrived, so it is reported as a
        // read of zero bytes rather than as an error.
        if (!got && got.error().is_timeout()) return std::size_t{0};
        return got;
    }

private:
    serial::Port& port_;
};

}  // namespace

// Member order clock_, link_, device_ lets the link take the clock and the device end open on the
// link; value() expects the device end to open.
LoaderPeer::LoaderPeer(Script script)
    : link_(std::make_shared<serial::MemoryLink>(clock_)),
      device_(link_->open(serial::LinkEnd::Device, "device", HOST_BAUD, 0ms).value()),
      script_(std::move(script)) {
    // The callback captures this, so the peer must outlive any host write on the link.
    link_->on_input(serial::LinkEnd::Device, [this] { on_input(); });
}

burnkit::LoaderConnection LoaderPeer::connect(serial::UsbPortDescription port_info) {
    return burnkit::LoaderConnection(open_host(), std::move(port_info), clock_);
}

std::unique_ptr<serial::Port> LoaderPeer::open_host() {
    return link_->open(serial::LinkEnd::Host, "host", HOST_BAUD, 3s).value();
}

void LoaderPeer::send(std::span<const uint8_t> bytes) { (void)device_->write_all(bytes); }

void LoaderPeer::on_input() {
    ++input_events_;
    DrainReader reader(*device_);
    burnkit::VectorWriter sink(frame_);
    while (true) {
        auto decoded = decoder_.decode(reader, sink);
        if (!decoded) {
            // End of stream means the buffered bytes are used up; a partial frame stays in frame_
            // and the decoder for the next input event. Any other decode error drops the partial
            // frame and reading goes on.
            if (decoded.error().kind == burnkit::SlipDecodeError::Kind::EndOfStream) return;
            frame_.clear();
            continue;
        }
        PeerRequest request;
        // A frame shorter than the head is still recorded, with op 0 and no data.
        if (frame_.size() >= REQUEST_HEADER_SIZE) {
            request.op = frame_[1];
            request.data.assign(frame_.begin() + REQUEST_HEADER_SIZE, frame_.end());
        }
        frame_.clear();
        requests_.push_back(request);
        if (!script_) continue;
        const std::vector<uint8_t> answer = script_(request);
        // An empty answer sends nothing, so a script can leave a request unanswered.
        if (!answer.empty()) (void)device_->write_all(answer);
    }
}

std::vector<uint8_t> slip_frame(std::span<const uint8_t> bytes) {
    // The bytes are enclosed in SLIP_END on both sides, and the encoder escapes any END or ESC
    // byte inside.
    std::vector<uint8_t> out{burnkit::SLIP_END};
    burnkit::VectorWriter writer(out);
    burnkit::SlipEncoder encoder(writer);
    (void)encoder.write(bytes);
    out.push_back(burnkit::SLIP_END);
    return out;
}

std::vector<uint8_t> response_frame(uint8_t op, uint32_t value, uint8_t status, uint8_t error,
                                    std::span<const uint8_t> extra) {
    std::vector<uint8_t> head{0x01, op};
    // The length field counts the status and error bytes plus the extra bytes, so it is 2 for a
    // plain answer; the value word follows it.
    burnkit::append_u16(head, static_cast<uint16_t>(2 + extra.size()));
    burnkit::append_u32(head, value);
    head.push_back(status);
    head.push_back(error);
    head.insert(head.end(), extra.begin(), extra.end());
    return slip_frame(head);
}

LoaderPeer::Script register_script(std::map<uint32_t, uint32_t> registers) {
    return [registers = std::move(registers)](const PeerRequest& request) {
        if (request.op != static_cast<uint8_t>(burnkit::CommandType::ReadReg) || request.data.size() < 4) {
            return response_frame(request.op, 0);
        }
        auto found = registers.find(burnkit::load_u32(request.data, 0));
        // An unknown register gets status 1 with error 0x05; any request that is not a read, or a
        // read with fewer than four data bytes, gets value 0 with status 0.
        if (found == registers.end()) return response_frame(request.op, 0, 1, 0x05);
        return response_frame(request.op, found->second);
    };
}

}  // namespace testing_support
