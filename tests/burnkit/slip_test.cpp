/*
 * Tests the SLIP encoder and decoder against scripted byte streams. Encoder tests write through
 * ScriptedWriter, which can take one byte per call and inject errors per call. Decoder tests read
 * from SegmentReader, which yields one byte per call with a break error after each segment and end
 * of stream after the last. decode_all repeats decode calls and turns each outcome into text,
 * keeping one sink across calls. LimitedSink shows how a full or failing sink surfaces from the
 * decoder.
 */
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "burnkit/protocol/slip.h"
#include "tests/support/fixtures/hex_bytes.h"

namespace {

using burnkit::SlipDecodeError;
using burnkit::SlipDecoder;
using burnkit::SlipEncoder;
using burnkit::VectorWriter;
using testing_support::hex_bytes;
using testing_support::hex_text;

// The Interrupted error, which the encoder and decoder tests expect to be retried rather than
// reported.
serial::Error interrupted() { return serial::Error::io(serial::IoKind::Interrupted, "interrupted"); }

// Takes at most `chunk` bytes per call; fails as scripted on chosen calls.
class ScriptedWriter final : public burnkit::ByteWriter {
public:
    std::vector<uint8_t> out;
    std::size_t chunk = SIZE_MAX;
    // Consumed front first, one entry per write call; once empty, every call goes through.
    std::deque<std::optional<serial::Error>> failures;  // one entry per call; nullopt lets it through

    // A scripted failure returns before anything is taken, so a failed call leaves out unchanged;
    // otherwise it takes min(chunk, size) bytes.
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        // Failing calls are counted too, which is why StopsAtFirstRealError expects exactly 2.
        ++calls;
        if (!failures.empty()) {
            auto failure = failures.front();
            failures.pop_front();
            if (failure) return common::unexpected(*failure);
        }
        const std::size_t taken = std::min(chunk, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        return taken;
    }
    int calls = 0;
};

TEST(SlipEncoder, EscapesOnlyEndAndEsc) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only c0 and db are escaped, as db dc and db dd; dc and dd alone pass through, and write adds
    // no END bytes of its own.
    const Case cases[] = {
        {"", ""},
        {"01 02 03", "01 02 03"},
        {"c0", "db dc"},
        {"db", "db dd"},
        {"dc dd", "dc dd"},
        {"c0 c0", "db dc db dc"},
        {"11 db c0 22", "11 db dd db dc 22"},
        {"db dc", "db dd dc"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        VectorWriter writer(out);
        SlipEncoder encoder(writer);
        ASSERT_TRUE(encoder.write(hex_bytes(c.in))) << c.in;
        EXPECT_EQ(hex_text(out), c.out) << c.in;
        // Counts from 1 for the opening END written by the caller.
        EXPECT_EQ(encoder.count(), 1 + out.size()) << c.in;
    }
}

TEST(SlipEncoder, SurvivesInterruptedAndPartialWrites) {
    ScriptedWriter writer;
    writer.chunk = 1;
    // Trace with one byte per call: call 1 is interrupted and retried, call 2 takes 01, calls 3
    // and 4 are interrupted, and every later call takes one byte.
    writer.failures = {interrupted(), std::nullopt, interrupted(), interrupted()};
    SlipEncoder encoder(writer);
    ASSERT_TRUE(encoder.write(hex_bytes("01 c0 02")));
    ASSERT_TRUE(encoder.write(hex_bytes("db")));
    EXPECT_EQ(hex_text(writer.out), "01 db dc 02 db dd");
    // 7 is the opening 1 plus 6 bytes written, so the count accumulates across both write calls.
    EXPECT_EQ(encoder.count(), 7u);
}

TEST(SlipEncoder, StopsAtFirstRealError) {
    ScriptedWriter writer;
    writer.chunk = 1;
    // Call 1 takes 01 and call 2 fails with BrokenPipe, which is returned without a further call.
    writer.failures = {std::nullopt, serial::Error::io(serial::IoKind::BrokenPipe, "gone")};
    SlipEncoder encoder(writer);
    auto written = encoder.write(hex_bytes("01 02 03"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().io_kind, serial::IoKind::BrokenPipe);
    EXPECT_EQ(hex_text(writer.out), "01");
    EXPECT_EQ(writer.calls, 2);
}

TEST(SlipEncoder, WriterTakingNothingFails) {
    ScriptedWriter writer;
    // A writer that returns 0 bytes without an error must surface as WriteZero.
    writer.chunk = 0;
    SlipEncoder encoder(writer);
    auto written = encoder.write(hex_bytes("01"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().io_kind, serial::IoKind::WriteZero);
}

// Hands out the bytes of one segment after another; after each segment comes its break (a read
// error, usually a time-out), and after the last one the end of the stream.
class SegmentReader final : public burnkit::ByteReader {
public:
    struct Segment {
        std::string bytes;
        // Defaults to a time-out, so a segment given only as bytes ends with TimedOut.
        serial::Error brk = serial::Error::timed_out();
    };

    // Flattens the segments into one queue: each byte as its own item, followed by the segment's
    // break.
    explicit SegmentReader(std::vector<Segment> segments) {
        for (const Segment& segment : segments) {
            for (uint8_t byte : hex_bytes(segment.bytes)) items_.push_back(byte);
            items_.push_back(segment.brk);
        }
    }

    // One item per call, so at most one byte whatever the buffer size; an empty queue returns 0,
    // which the decoder reports as EndOfStream.
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override {
        if (items_.empty()) return std::size_t{0};
        auto item = items_.front();
        items_.pop_front();
        if (auto* error = std::get_if<serial::Error>(&item)) return common::unexpected(*error);
        buffer[0] = std::get<uint8_t>(item);
        return std::size_t{1};
    }

private:
    std::deque<std::variant<uint8_t, serial::Error>> items_;
};

// Error text as used in the expected outcomes; read errors show their io kind name, such as
// "TimedOut".
std::string outcome_text(const SlipDecodeError& error) {
    switch (error.kind) {
        case SlipDecodeError::Kind::FramingError: return "framing";
        case SlipDecodeError::Kind::OversizedPacket: return "oversized";
        case SlipDecodeError::Kind::EndOfStream: return "eof";
        case SlipDecodeError::Kind::ReadError: return std::string(serial::io_kind_name(error.io.io_kind));
    }
    return "?";
}

// Decodes until the end of the stream; each call's outcome as text. The sink lives across calls,
// as the bytes of a frame cut by a time-out belong to the frame the next call completes.
std::vector<std::string> decode_all(SegmentReader& reader) {
    SlipDecoder decoder;
    std::vector<uint8_t> frame;
    VectorWriter sink(frame);
    std::vector<std::string> outcomes;
    // Ends only on EndOfStream; every other error is recorded and decoding resumes.
    for (;;) {
        auto decoded = decoder.decode(reader, sink);
        if (!decoded) {
            outcomes.push_back(outcome_text(decoded.error()));
            if (decoded.error().kind == SlipDecodeError::Kind::EndOfStream) return outcomes;
            // After a framing error the bytes the bad frame already wrote are dropped; after a
            // time-out or read error they stay for the next call to complete.
            if (decoded.error().kind == SlipDecodeError::Kind::FramingError) frame.clear();
            continue;
        }
        // For example "frame 01 02 (2)", where the number is the value decode returned.
        outcomes.push_back(fmt::format("frame {} ({})", hex_text(frame), *decoded));
        frame.clear();
    }
}

TEST(SlipDecoder, Frames) {
    using Segment = SegmentReader::Segment;
    struct Case {
        std::string name;
        std::vector<Segment> segments;
        std::vector<std::string> outcomes;
    };
    // Empty frames between ENDs are never reported, and a frame needs no opening END. A split
    // frame's count covers both calls, giving 3 for 01 02 and 03. Escape state and skipping after
    // a framing error both persist across a time-out. While dropping, db dc counts as data, not as
    // END. A replaced break, like interrupted(), means no TimedOut before eof.
    const Case cases[] = {
        {"leading ENDs skipped", {{"c0 c0 01 02 c0"}}, {"frame 01 02 (2)", "TimedOut", "eof"}},
        {"escapes", {{"c0 db dc db dd dc dd c0"}}, {"frame c0 db dc dd (4)", "TimedOut", "eof"}},
        {"back to back", {{"c0 01 c0 c0 02 03 c0 04 c0"}}, {"frame 01 (1)", "frame 02 03 (2)", "frame 04 (1)", "TimedOut", "eof"}},
        {"frame split by a time-out", {{"c0 01 02"}, {"03 c0"}}, {"TimedOut", "frame 01 02 03 (3)", "TimedOut", "eof"}},
        {"escape split by a time-out", {{"c0 01 db"}, {"dc c0"}}, {"TimedOut", "frame 01 c0 (2)", "TimedOut", "eof"}},
        {"invalid escape drops the rest of its frame", {{"c0 db 41 02 c0 c0 05 c0"}}, {"framing", "frame 05 (1)", "TimedOut", "eof"}},
        {"broken frame dropped up to a real END", {{"db 41 db dc 02 c0 06 c0"}}, {"framing", "frame 06 (1)", "TimedOut", "eof"}},
        {"rest of a broken frame skipped by the next call", {{"db 41 02"}, {"03 c0 07 c0"}}, {"framing", "TimedOut", "frame 07 (1)", "TimedOut", "eof"}},
        {"interrupted read retried, then end of stream mid-frame", {{"c0 01", interrupted()}}, {"eof"}},
        {"read errors other than time-outs", {{"01", serial::Error::io(serial::IoKind::BrokenPipe, "gone")}, {"c0"}}, {"BrokenPipe", "frame 01 (1)", "TimedOut", "eof"}},
    };
    for (const Case& c : cases) {
        SegmentReader reader(c.segments);
        EXPECT_EQ(decode_all(reader), c.outcomes) << c.name;
    }
}

// Accepts up to `room` bytes, then refuses or fails.
class LimitedSink final : public burnkit::ByteWriter {
public:
    std::size_t room = 0;
    std::optional<serial::Error> failure;
    std::vector<uint8_t> got;

    // Accepts one byte per call; when full, it returns the scripted failure if set, else 0 bytes.
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (got.size() == room) {
            if (failure) return common::unexpected(*failure);
            return std::size_t{0};
        }
        got.push_back(bytes[0]);
        return std::size_t{1};
    }
};

TEST(SlipDecoder, SinkRefusalAndFailure) {
    {
        // Three data bytes into room for two: the refused third byte yields OversizedPacket, and
        // the first two stay in the sink.
        SegmentReader reader({{"c0 01 02 03 c0"}});
        LimitedSink sink;
        sink.room = 2;
        SlipDecoder decoder;
        auto decoded = decoder.decode(reader, sink);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, SlipDecodeError::Kind::OversizedPacket);
        EXPECT_EQ(hex_text(sink.got), "01 02");
    }
    {
        SegmentReader reader({{"c0 01 02 c0"}});
        LimitedSink sink;
        sink.room = 1;
        // The sink's own write failure comes back as ReadError, with the sink's description kept.
        sink.failure = serial::Error::io(serial::IoKind::Other, "full");
        SlipDecoder decoder;
        auto decoded = decoder.decode(reader, sink);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, SlipDecodeError::Kind::ReadError);
        EXPECT_EQ(decoded.error().io.description, "full");
    }
}

}  // namespace
