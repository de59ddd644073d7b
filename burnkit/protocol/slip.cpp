/*
 * SLIP framing for the loader link: SlipEncoder escapes END and ESC bytes of one outgoing frame
 * and counts what it passes on, while SlipDecoder unescapes an incoming stream byte by byte into a
 * sink and reports each frame's length. The decoder keeps its state and byte count across decode
 * calls, so a call that stops early is resumed by the next call on the same decoder.
 */
#include "burnkit/protocol/slip.h"

#include <algorithm>
#include <array>

namespace burnkit {

namespace {

bool needs_escape(uint8_t byte) { return byte == SLIP_END || byte == SLIP_ESC; }

// The io error is left default for every kind but ReadError.
common::Unexpected<SlipDecodeError> decode_error(SlipDecodeError::Kind kind, serial::Error io = {}) {
    return common::unexpected(SlipDecodeError{kind, std::move(io)});
}

}  // namespace

serial::Result<void> SlipEncoder::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // Plain bytes go out in one run up to the next byte that needs escaping.
        const auto run = static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), needs_escape) - bytes.begin());
        if (auto written = write_all(inner_, bytes.first(run)); !written) return written;
        count_ += run;
        // Worked example: {0x01, 0xC0, 0x02} writes 0x01, then DB DC, then 0x02, and count() goes
        // from 1 to 5.
        if (run == bytes.size()) break;
        const std::array<uint8_t, 2> escaped{SLIP_ESC, bytes[run] == SLIP_END ? SLIP_ESC_END : SLIP_ESC_ESC};
        if (auto written = write_all(inner_, escaped); !written) return written;
        count_ += escaped.size();
        bytes = bytes.subspan(run + 1);
    }
    return {};
}

common::Result<uint64_t, SlipDecodeError> SlipDecoder::decode(ByteReader& source, ByteWriter& sink) {
    for (;;) {
        auto next = read_byte(source);
        if (!next) return decode_error(SlipDecodeError::Kind::ReadError, std::move(next).error());
        // An empty read means the source has ended; count_ and state_ are kept, so bytes already
        // delivered stay part of the frame the next call finishes.
        if (!next->has_value()) return decode_error(SlipDecodeError::Kind::EndOfStream);
        uint8_t byte = **next;

        switch (state_) {
            case State::Normal:
                if (byte == SLIP_END) {
                    // Leading and repeated END bytes make no empty frames.
                    if (count_ == 0) continue;
                    const uint64_t length = count_;
                    count_ = 0;
                    return length;
                }
                if (byte == SLIP_ESC) {
                    state_ = State::Escape;
                    continue;
                }
                break;
            case State::Escape:
                if (byte != SLIP_ESC_END && byte != SLIP_ESC_ESC) {
                    state_ = State::Error;
                    return decode_error(SlipDecodeError::Kind::FramingError);
                }
                state_ = State::Normal;
                byte = byte == SLIP_ESC_END ? SLIP_END : SLIP_ESC;
                break;
            case State::Error:
                // The rest of a broken frame is dropped up to its END.
                if (byte == SLIP_END) {
                    count_ = 0;
                    state_ = State::Normal;
                }
                continue;
        }
        auto delivered = deliver(sink, byte);
        RETURN_IF_ERROR(delivered);
    }
}

common::Result<void, SlipDecodeError> SlipDecoder::deliver(ByteWriter& sink, uint8_t byte) {
    // The check runs before the write, so a frame of exactly max_frame bytes passes: with
    // max_frame 4, the fifth byte is refused.
    if (count_ >= max_frame_) return refuse_frame();
    auto taken = sink.write(std::span<const uint8_t>(&byte, 1));
    if (!taken) return decode_error(SlipDecodeError::Kind::ReadError, std::move(taken).error());
    // A sink that takes no bytes is treated as full, the same as an oversized frame.
    if (*taken == 0) return refuse_frame();
    ++count_;
    return {};
}

common::Unexpected<SlipDecodeError> SlipDecoder::refuse_frame() {
    // The rest of a frame too long to hold is dropped up to its END, never kept.
    state_ = State::Error;
    return decode_error(SlipDecodeError::Kind::OversizedPacket);
}

}  // namespace burnkit
