#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "serial/memory_link.h"
#include "burnkit/protocol/slip.h"
#include "tests/support/sim_chip/sim_chip_facts.h"
#include "tests/support/sim_chip/sim_chip_options.h"
#include "tests/support/sim_chip/sim_memory.h"
#include "tests/support/sim_chip/sim_registers.h"
#include "tests/support/sim_chip/sim_request.h"
#include "tests/support/sim_chip/sim_reset_detector.h"
#include "tests/support/sim_chip/sim_write_session.h"

namespace testing_support {

// What runs on the simulated chip.
enum class SimChipMode { Application, Loader, Stub };

// A request as the chip received it, with what it answered.
struct SimReceivedCommand : SimRequest {
    SimChipMode mode = SimChipMode::Loader;  // loader or stub
    bool answered = false;
    std::optional<SimRomError> error;  // the error of a failure answer
    // The time-out the host's port had when the request arrived; nothing without a link.
    std::optional<serial::Timeout> timeout;
    // A compressed data block that was taken: how many bytes it decoded to.
    std::optional<uint64_t> decoded;
};

// An ESP chip in its ROM loader (and, once uploaded, the flasher stub), for the flasher's tests.
// Bytes in and bytes out through feed/line_change/take_output, or behind the device end of a
// MemoryLink after attach. Thread-safe: a link calls it from the host's writing thread.
class SimChip : public std::enable_shared_from_this<SimChip> {
public:
    explicit SimChip(SimChipOptions options = {});
    ~SimChip();
    SimChip(const SimChip&) = delete;
    SimChip& operator=(const SimChip&) = delete;

    // Bytes the host sent, at the chip's current speed.
    void feed(std::span<const uint8_t> bytes);
    // A DTR or RTS set by the host.
    void line_change(const serial::LineChange& change);
    // The bytes the chip sent since the last call; empty while attached (they went to the link).
    std::vector<uint8_t> take_output();

    // Opens the link's device end and answers from its input handler. The chip must be held in a
    // shared_ptr; the link keeps only a weak reference.
    void attach(std::shared_ptr<serial::MemoryLink> link);
    // Unhooks from the link and closes the device end.
    void detach();

    SimChipMode mode() const;
    uint32_t baud() const;
    uint64_t flash_size() const;
    std::vector<uint8_t> flash(uint32_t offset, std::size_t size) const;
    // Flash bytes as they stand before a test's writes, stored without an erase.
    void set_flash(uint32_t offset, std::span<const uint8_t> bytes);
    std::vector<uint8_t> ram(uint32_t address, std::size_t size) const;
    uint32_t register_value(uint32_t address) const;
    void set_register(uint32_t address, uint32_t value);
    std::vector<SimReceivedCommand> commands() const;
    std::vector<SimReceivedCommand> commands(burnkit::CommandType type) const;
    std::vector<SimResetRecord> resets() const;
    // The entry of the last RAM program started by MemEnd (the stub's included).
    std::optional<uint32_t> started_entry() const;
    bool vanished() const;

private:
    struct Answer {
        uint32_t value = 0;
        std::optional<SimRomError> error;
        std::function<void()> then;  // runs once the answer is out
        std::optional<uint64_t> decoded;

        static Answer refusal(SimRomError error);
        static Answer of(uint32_t value);
        static Answer followed_by(std::function<void()> then);
    };

    void on_link_input();
    void on_link_line_change(const serial::LineChange& change);
    void feed_locked(std::span<const uint8_t> bytes);
    void line_change_locked(const serial::LineChange& change);
    void process_frame(std::span<const uint8_t> frame);
    const SimFault* fault_for(burnkit::CommandType type, uint32_t occurrence) const;
    Answer execute(const SimRequest& request);

    Answer sync(const SimRequest& request);
    Answer write_register(const SimRequest& request);
    Answer spi_attach(const SimRequest& request);
    Answer change_baud(const SimRequest& request);
    Answer begin_write(const SimRequest& request);
    Answer write_block(const SimRequest& request);
    Answer end_flash_write(const SimRequest& request);
    Answer end_ram_write(const SimRequest& request);
    Answer erase_region(const SimRequest& request);
    Answer erase_flash();

    std::size_t status_length() const;
    void emit_frame(std::span<const uint8_t> frame);
    void emit_response(uint8_t opcode, uint32_t value, std::optional<SimRomError> error);
    void flush();
    void switch_baud(uint32_t baud);
    void restart(SimChipMode mode);
    void vanish();
    uint32_t flash_id_on(uint32_t packed_pins) const;
    const SimBlockSizes& block_sizes() const;

    mutable std::mutex mutex_;
    const SimChipOptions options_;
    const SimChipFacts& facts_;
    SimChipMode mode_;
    uint32_t baud_;
    SimMemory flash_;
    SimMemory ram_;
    SimRegisters registers_;
    SimResetDetector reset_detector_;
    burnkit::SlipDecoder decoder_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> output_;
    std::optional<SimWriteSession> session_;
    std::map<burnkit::CommandType, uint32_t> occurrences_;
    std::vector<SimReceivedCommand> commands_;
    std::vector<SimResetRecord> resets_;
    std::optional<uint32_t> started_entry_;
    bool vanished_ = false;

    std::shared_ptr<serial::MemoryLink> link_;
    std::unique_ptr<serial::Port> port_;
};

}  // namespace testing_support
