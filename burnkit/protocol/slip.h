#pragma once

#include <cstdint>
#include <span>

#include "burnkit/protocol/byte_stream.h"
#include "serial/error.h"
#include "common/result.h"

namespace burnkit {

inline constexpr uint8_t SLIP_END = 0xC0;
inline constexpr uint8_t SLIP_ESC = 0xDB;
inline constexpr uint8_t SLIP_ESC_END = 0xDC;
inline constexpr uint8_t SLIP_ESC_ESC = 0xDD;

// Escapes the bytes of one frame on their way to the inner writer; the caller writes the END bytes.
class SlipEncoder {
public:
    explicit SlipEncoder(ByteWriter& inner) : inner_(inner) {}

    // Writes the bytes escaped; fails with the inner writer's first error other than an interruption.
    serial::Result<void> write(std::span<const uint8_t> bytes);
    // Bytes passed on for this frame, the caller's opening END included.
    uint64_t count() const { return count_; }

private:
    ByteWriter& inner_;
    uint64_t count_ = 1;
};

// Why SlipDecoder::decode stopped without a complete frame.
struct SlipDecodeError {
    enum class Kind { FramingError, OversizedPacket, EndOfStream, ReadError };
    Kind kind;
    serial::Error io;  // the reader's or sink's error, for ReadError only
};

// The receive side of a link: turns the incoming byte stream into frames. Its state lives across
// calls, so a call cut short (time-out, framing error) is continued by the next one.
class SlipDecoder {
public:
    // Frames of any length.
    SlipDecoder() = default;
    // Frames longer than max_frame bytes are refused as oversized.
    explicit SlipDecoder(uint64_t max_frame) : max_frame_(max_frame) {}

    // Reads until a frame is complete, handing its bytes to the sink; gives the frame's length.
    common::Result<uint64_t, SlipDecodeError> decode(ByteReader& source, ByteWriter& sink);

private:
    enum class State { Normal, Error, Escape };

    common::Result<void, SlipDecodeError> deliver(ByteWriter& sink, uint8_t byte);
    common::Unexpected<SlipDecodeError> refuse_frame();

    uint64_t max_frame_ = UINT64_MAX;
    uint64_t count_ = 0;
    State state_ = State::Normal;
};

}  // namespace burnkit
