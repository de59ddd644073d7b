/*
 * Simulates an ESP chip's ROM loader and stub on the device end of an in-memory link. Bytes from
 * the host arrive through on_link_input or feed, are SLIP-decoded into frames, parsed into
 * requests and run against simulated flash, RAM and registers; each answer is SLIP-encoded into
 * output_ and flushed to the port. Line changes pass a reset detector that may restart the chip
 * into loader or application mode. Options inject faults per command occurrence, and every request
 * is recorded for tests. One mutex guards all state: the public entry points lock it and the
 * helpers they call run under it.
 */
#include "tests/support/sim_chip/sim_chip.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "burnkit/protocol/byte_stream.h"
#include "common/broken_assumption.h"
#include "tests/support/sim_chip/sim_flash_erase.h"
#include "tests/support/sim_chip/slip_frames.h"

namespace testing_support {

namespace {

using burnkit::CommandType;
using Kind = SimWriteSession::Kind;

constexpr uint32_t DEFAULT_UART_DIVIDER = 694;  // a 40 MHz crystal at 115200 baud
// Used only when neither options.flash_size nor any flash id gives a size: 4 MiB.
constexpr uint64_t DEFAULT_FLASH_SIZE = 4u << 20;
// The USB-OTG register holds this value when the chip is wired for USB-OTG; block_sizes compares
// against it.
constexpr uint32_t USB_OTG_DEVICE = 2;

// The id's third byte is read as a power-of-two exponent: 0x16 gives 1 << 22, 4 MiB, and 0x12
// through 0x1A cover 256 KiB to 64 MiB; 0x21 stands for 128 MiB and any other byte has no size.
std::optional<uint64_t> size_of_flash_id(uint32_t id) {
    const uint32_t size_id = (id >> 16) & 0xFF;
    if (size_id >= 0x12 && size_id <= 0x1A) return uint64_t{1} << size_id;
    if (size_id == 0x21) return uint64_t{128} << 20;
    return std::nullopt;
}

// An explicit size wins; otherwise the first flash id in list order with a known size decides.
uint64_t flash_size_of(const SimChipOptions& options) {
    if (options.flash_size) return *options.flash_size;
    for (const SimFlashId& flash : options.flash_ids) {
        if (auto size = size_of_flash_id(flash.id)) return *size;
    }
    return DEFAULT_FLASH_SIZE;
}

// Only an exact 36-byte payload matches: the fixed four-byte head, then 32 bytes of 0x55.
bool is_sync_payload(std::span<const uint8_t> payload) {
    static const std::array<uint8_t, 4> HEAD{0x07, 0x07, 0x12, 0x20};
    return payload.size() == 36 && std::equal(HEAD.begin(), HEAD.end(), payload.begin()) &&
           std::all_of(payload.begin() + 4, payload.end(), [](uint8_t byte) { return byte == 0x55; });
}

// The opcode family picks the session kind that a data or end request must match; flash begin,
// data and end, and any other type, map to Flash.
Kind write_kind(CommandType type) {
    switch (type) {
        case CommandType::FlashDeflateBegin:
        case CommandType::FlashDeflateData:
        case CommandType::FlashDeflateEnd:
            return Kind::DeflatedFlash;
        case CommandType::MemBegin:
        case CommandType::MemData:
        case CommandType::MemEnd:
            return Kind::Ram;
        default:
            return Kind::Flash;
    }
}

}  // namespace

// These factories each fill one field of an Answer and leave the rest default-initialised.
SimChip::Answer SimChip::Answer::refusal(SimRomError error) {
    Answer answer;
    answer.error = error;
    return answer;
}

SimChip::Answer SimChip::Answer::of(uint32_t value) {
    Answer answer;
    answer.value = value;
    return answer;
}

// The then action runs after the response is in output_, so it can add frames behind the answer or
// change mode and speed for what follows.
SimChip::Answer SimChip::Answer::followed_by(std::function<void()> then) {
    Answer answer;
    answer.then = std::move(then);
    return answer;
}

// Flash starts erased to 0xFF at its derived size and RAM spans 1 << 32 bytes of zeros; the chip
// starts in loader mode only when start_in_loader is set.
SimChip::SimChip(SimChipOptions options)
    : options_(std::move(options)),
      facts_(sim_chip_facts(options_.chip)),
      mode_(options_.start_in_loader ? SimChipMode::Loader : SimChipMode::Application),
      baud_(options_.baud),
      flash_(flash_size_of(options_), 0xFF),
      ram_(uint64_t{1} << 32, 0x00),
      registers_(facts_.spi, options_.spi_busy_forever),
      reset_detector_(options_.line_jitter) {
    // The magic register defaults to the chip's first magic word; options.registers are set last,
    // so they override the magic, divider and USB-OTG values.
    registers_.set(SIM_MAGIC_REGISTER, options_.magic.value_or(facts_.magic_words.front()));
    if (facts_.uart_divider_register != 0) registers_.set(facts_.uart_divider_register, DEFAULT_UART_DIVIDER);
    if (options_.usb_otg && facts_.usb_otg_register != 0) registers_.set(facts_.usb_otg_register, USB_OTG_DEVICE);
    for (const auto& [address, value] : options_.registers) registers_.set(address, value);
}

// Detaching clears the link callbacks and releases the device port before the chip's state goes.
SimChip::~SimChip() { detach(); }

// feed and line_change let a test drive the chip without the link; each flushes whatever answers
// the input produced.
void SimChip::feed(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    feed_locked(bytes);
    flush();
}

void SimChip::line_change(const serial::LineChange& change) {
    std::lock_guard lock(mutex_);
    line_change_locked(change);
    flush();
}

// Answers pile up here only while no port is attached, since with a port flush writes and clears
// them after each input.
std::vector<uint8_t> SimChip::take_output() {
    std::lock_guard lock(mutex_);
    return std::exchange(output_, {});
}

void SimChip::attach(std::shared_ptr<serial::MemoryLink> link) {
    std::lock_guard lock(mutex_);
    // The callbacks hold a weak pointer, so a link that outlives the chip cannot call into a
    // destroyed one; weak_from_this needs the chip owned by a shared_ptr, which the assumption
    // checks.
    std::weak_ptr<SimChip> self = weak_from_this();
    common::assume(!self.expired(), "a simulated chip on a link is held in a shared_ptr");
    auto port = link->open(serial::LinkEnd::Device, "sim-chip", baud_, serial::Timeout(0));
    common::assume(port.has_value(), "the device end of a link is free for a simulated chip");
    port_ = std::move(*port);
    link_ = std::move(link);
    link_->on_input(serial::LinkEnd::Device, [self] {
        if (auto chip = self.lock()) chip->on_link_input();
    });
    link_->on_line_change(serial::LinkEnd::Device, [self](const serial::LineChange& change) {
        if (auto chip = self.lock()) chip->on_link_line_change(change);
    });
}

void SimChip::detach() {
    std::lock_guard lock(mutex_);
    if (!link_) return;
    link_->on_input(serial::LinkEnd::Device, {});
    link_->on_line_change(serial::LinkEnd::Device, {});
    port_.reset();
    link_.reset();
}

// Reads in 4 KiB chunks until the port has nothing more, decoding each chunk in turn, then flushes
// all the answers together.
void SimChip::on_link_input() {
    std::lock_guard lock(mutex_);
    if (!port_) return;
    std::array<uint8_t, 4096> buffer{};
    for (;;) {
        auto got = port_->read(buffer);
        if (!got || *got == 0) break;  // nothing more for now, or the port is gone
        feed_locked(std::span<const uint8_t>(buffer.data(), *got));
    }
    flush();
}

// Only line changes made by the host end count; changes from the device end are ignored.
void SimChip::on_link_line_change(const serial::LineChange& change) {
    if (change.end != serial::LinkEnd::Host) return;
    line_change(change);
}

void SimChip::feed_locked(std::span<const uint8_t> bytes) {
    // A vanished chip takes nothing in. In application mode the bytes are not decoded at all; each
    // non-empty input only produces the configured application noise.
    if (vanished_ || bytes.empty()) return;
    if (mode_ == SimChipMode::Application) {
        output_.insert(output_.end(), options_.application_noise.begin(), options_.application_noise.end());
        return;
    }
    SpanReader reader(bytes);
    // The loop stops once a frame moves the chip to application mode or makes it vanish, and the
    // rest of the input is dropped; a framing error discards the partial frame and decoding
    // resumes.
    while (mode_ != SimChipMode::Application && !vanished_) {
        burnkit::VectorWriter sink(frame_);
        auto decoded = decoder_.decode(reader, sink);
        if (decoded) {
            // The frame is moved out before processing, since a restart run from process_frame
            // clears frame_ and replaces the decoder.
            const std::vector<uint8_t> frame = std::exchange(frame_, {});
            process_frame(frame);
        } else if (decoded.error().kind == burnkit::SlipDecodeError::Kind::FramingError) {
            frame_.clear();
        } else {
            break;  // the rest of the frame comes with later bytes
        }
    }
}

void SimChip::line_change_locked(const serial::LineChange& change) {
    // A change yields a record only when the detector recognises a reset.
    auto record = reset_detector_.observe(change);
    if (!record) return;
    // A reset takes effect only when its kind matches the wiring: a USB-Serial-JTAG sequence on a
    // chip wired that way, any other kind on any other wiring. Resets that had no effect are still
    // recorded.
    record->took_effect = is_usb_serial_jtag(record->kind) == (options_.wiring == SimWiring::UsbSerialJtag);
    resets_.push_back(*record);
    if (record->took_effect && !vanished_) {
        restart(enters_loader(record->kind) ? SimChipMode::Loader : SimChipMode::Application);
    }
}

// The first listed fault for this command whose occurrence rule matches is used; later faults for
// the same occurrence never apply.
const SimFault* SimChip::fault_for(CommandType type, uint32_t occurrence) const {
    for (const SimFault& fault : options_.faults) {
        if (fault.command == type && fault.applies_to(occurrence)) return &fault;
    }
    return nullptr;
}

void SimChip::process_frame(std::span<const uint8_t> frame) {
    auto request = parse_sim_request(frame);
    if (!request) return;  // garbled bytes, such as those sent at another speed
    // Occurrences are counted per command type from 1, before any silence or fault check and
    // across restarts, so an unanswered request still counts: the third Sync has occurrence 3.
    const uint32_t occurrence = ++occurrences_[request->type];
    SimReceivedCommand record;
    static_cast<SimRequest&>(record) = *request;
    record.mode = mode_;
    // Records the host-side timeout in force when the request arrived.
    if (link_) record.timeout = link_->timeout(serial::LinkEnd::Host);

    const SimFault* fault = fault_for(request->type, occurrence);
    const auto faulty = [fault](SimFault::Kind kind) { return fault != nullptr && fault->kind == kind; };
    // With unanswered_syncs of 2, syncs 1 and 2 get no reply and the third is answered. Silent
    // chips, ignored syncs and Silence faults record the request unanswered without executing it,
    // so no state changes.
    const bool ignored_sync = request->type == CommandType::Sync && occurrence <= options_.unanswered_syncs;
    if (options_.silent || ignored_sync || faulty(SimFault::Kind::Silence)) {
        commands_.push_back(std::move(record));
        return;
    }

    // An ErrorStatus fault refuses without executing, so the chip's state stays as it was.
    Answer answer = faulty(SimFault::Kind::ErrorStatus) ? Answer::refusal(fault->error) : execute(*request);
    const auto opcode = static_cast<uint8_t>(request->type);
    // Stale responses go out before the real answer, with an opcode the host did not send: ReadReg
    // after a Sync, Sync after any other command.
    if (faulty(SimFault::Kind::StaleResponses)) {
        const auto other = static_cast<uint8_t>(request->type == CommandType::Sync ? CommandType::ReadReg : CommandType::Sync);
        for (uint32_t i = 0; i < fault->stale; ++i) emit_response(other, 0, std::nullopt);
    }
    if (faulty(SimFault::Kind::BrokenFrame)) {
        // A BrokenFrame fault replaces the answer with a frame holding an invalid SLIP escape,
        // although the request has been executed.
        const std::array<uint8_t, 7> broken{burnkit::SLIP_END, 0x01, opcode, burnkit::SLIP_ESC, 0x41, 0x00, burnkit::SLIP_END};
        output_.insert(output_.end(), broken.begin(), broken.end());
    } else {
        emit_response(opcode, answer.value, answer.error);
    }
    // The record counts as answered even when the answer went out as a broken frame, and keeps the
    // error the answer carried.
    record.answered = true;
    record.error = answer.error;
    record.decoded = answer.decoded;
    commands_.push_back(std::move(record));
    // then runs after the response is queued, so a baud switch flushes this answer at the old
    // speed first.
    if (answer.then) answer.then();
    // Vanishing comes after executing and queueing the answer, so the request takes effect on the
    // chip even though the reply meets a vanished link.
    if (faulty(SimFault::Kind::Vanish)) vanish();
}

// Each command checks its payload size and refuses a mismatch with InvalidMessage; a success
// returns a default Answer, as do commands that only change state.
SimChip::Answer SimChip::execute(const SimRequest& request) {
    const auto payload_is = [&request](std::size_t size) { return request.payload.size() == size; };
    switch (request.type) {
        case CommandType::Sync:
            return sync(request);
        case CommandType::ReadReg:
            if (!payload_is(4)) return Answer::refusal(SimRomError::InvalidMessage);
            return Answer::of(registers_.read(request.word(0)));
        case CommandType::WriteReg:
            if (!payload_is(16)) return Answer::refusal(SimRomError::InvalidMessage);
            registers_.write(request.word(0), request.word(1), request.word(2));
            return {};
        case CommandType::SpiAttach:
            return spi_attach(request);
        case CommandType::ChangeBaud:
            return change_baud(request);
        case CommandType::FlashBegin:
        case CommandType::FlashDeflateBegin:
        case CommandType::MemBegin:
            return begin_write(request);
        case CommandType::FlashData:
        case CommandType::FlashDeflateData:
        case CommandType::MemData:
            return write_block(request);
        case CommandType::FlashEnd:
        case CommandType::FlashDeflateEnd:
            return end_flash_write(request);
        case CommandType::MemEnd:
            return end_ram_write(request);
        case CommandType::EraseRegion:
            return erase_region(request);
        case CommandType::EraseFlash:
            if (!payload_is(0)) return Answer::refusal(SimRomError::InvalidMessage);
            flash_.erase_all();
            return {};
        default:
            return Answer::refusal(SimRomError::InvalidMessage);
    }
}

SimChip::Answer SimChip::sync(const SimRequest& request) {
    // After a good sync, extra_sync_responses more Sync replies follow the real one: 3 gives four
    // replies in all.
    if (!is_sync_payload(request.payload)) return Answer::refusal(SimRomError::InvalidMessage);
    return Answer::followed_by([this] {
        for (uint32_t i = 0; i < options_.extra_sync_responses; ++i) {
            emit_response(static_cast<uint8_t>(CommandType::Sync), 0, std::nullopt);
        }
    });
}

SimChip::Answer SimChip::spi_attach(const SimRequest& request) {
    const bool loader = mode_ == SimChipMode::Loader;
    // The stub takes the packed pins alone; the loader wants a zero word after them.
    if ((loader && !facts_.rom_has_deflate_and_attach) || request.payload.size() != (loader ? 8u : 4u)) {
        return Answer::refusal(SimRomError::InvalidMessage);
    }
    // The pin word is the payload's first word; in loader mode the zero word after it is required
    // but not used.
    registers_.attach_flash(flash_id_on(request.word(0)));
    return {};
}

SimChip::Answer SimChip::change_baud(const SimRequest& request) {
    const uint32_t new_baud = request.word(0);
    // The payload must hold two words and the new speed must be non-zero.
    if (request.payload.size() != 8 || new_baud == 0) return Answer::refusal(SimRomError::InvalidMessage);
    // The stub wants to be told the speed it runs at; the loader ignores the second word.
    if (mode_ == SimChipMode::Stub && request.word(1) != baud_) return Answer::refusal(SimRomError::FailedToAct);
    // The speed changes only after the answer has been flushed at the old speed.
    return Answer::followed_by([this, new_baud] { switch_baud(new_baud); });
}

SimChip::Answer SimChip::begin_write(const SimRequest& request) {
    const Kind kind = write_kind(request.type);
    const bool loader = mode_ == SimChipMode::Loader;
    // A ROM without deflate support refuses a deflated begin; the stub accepts it on every chip.
    if (kind == Kind::DeflatedFlash && loader && !facts_.rom_has_deflate_and_attach) {
        return Answer::refusal(SimRomError::InvalidMessage);
    }
    // ROM flash begins on chips with the encryption word carry five words instead of four; RAM
    // begins and stub requests carry four.
    const bool encryption_word = kind != Kind::Ram && loader && facts_.begin_has_encryption_word;
    if (request.payload.size() != (encryption_word ? 20u : 16u)) return Answer::refusal(SimRomError::InvalidMessage);

    SimWriteSession session;
    session.kind = kind;
    session.size = request.word(0);
    session.blocks = request.word(1);
    session.block_size = request.word(2);
    session.offset = request.word(3);
    const SimBlockSizes& sizes = block_sizes();
    // The block size must equal the chip's, which block_sizes picks by USB-OTG wiring; a mismatch
    // starts no session.
    if (session.block_size != (kind == Kind::Ram ? sizes.ram : sizes.flash)) return Answer::refusal(SimRomError::InvalidMessage);
    if (kind == Kind::Ram) {
        // The whole RAM range must fit, or the begin fails with FailedToAct and no session starts.
        if (!ram_.contains(session.offset, session.size)) return Answer::refusal(SimRomError::FailedToAct);
    } else {
        // The erase starts at the sector that holds the offset and covers what the begin announces,
        // however far the write's blocks reach; the ESP8266 ROM adds its extra sectors.
        const uint64_t first = session.offset / SIM_SECTOR_SIZE * SIM_SECTOR_SIZE;
        // The range check uses the announced sectors without the ESP8266 extras, so an extra
        // sector past the end of flash never fails a begin; the erase below is clipped to the
        // flash end instead. At 0x10000 with 100000 bytes, 25 sectors are announced and the
        // ESP8266 ROM erases 26.
        const uint64_t announced = sim_begin_erased_sectors(session.offset, session.size, false) * SIM_SECTOR_SIZE;
        if (!flash_.contains(first, announced)) return Answer::refusal(SimRomError::FailedToAct);
        // Only a plain flash begin in ROM mode on a chip with that quirk erases extra sectors;
        // stub and deflated begins erase exactly the announced ones.
        const bool extra = kind == Kind::Flash && loader && facts_.rom_erases_extra_sectors;
        const uint64_t erased = sim_begin_erased_sectors(session.offset, session.size, extra) * SIM_SECTOR_SIZE;
        flash_.erase(first, std::min(erased, flash_.size() - first));
        // The ESP8266 loader has no attach request: a flash begin enables the flash.
        if (options_.chip == burnkit::Chip::Esp8266) registers_.attach_flash(flash_id_on(0));
    }
    // A deflated session gets a fresh inflater; a new begin replaces any open session and discards
    // its progress.
    if (kind == Kind::DeflatedFlash) session.inflater = std::make_unique<SimInflater>();
    session_ = std::move(session);
    return {};
}

SimChip::Answer SimChip::write_block(const SimRequest& request) {
        // A data request needs an open session of the same kind: MemData after a FlashBegin fails
        // with FailedToAct.
        if (!session_ || session_->kind != write_kind(request.type)) return Answer::refusal(SimRomError::FailedToAct);
    const auto data = request.data();
    // The first word must equal the actual data length; checksum then sequence are checked in that
    // order, so a bad checksum is reported before a wrong sequence.
    if (request.payload.size() < 16 || request.word(0) != data.size()) return Answer::refusal(SimRomError::InvalidMessage);
    if (request.checksum != sim_block_checksum(data)) return Answer::refusal(SimRomError::InvalidCrc);
    if (auto error = session_->check_block(request.sequence(), data.size())) return Answer::refusal(*error);

    SimWriteSession& session = *session_;
    Answer answer;
    // Deflated output is written at the running decoded offset rather than at a block address,
    // since a compressed block yields no fixed amount; answer.decoded reports how many bytes this
    // block produced.
    if (session.kind == Kind::DeflatedFlash) {
        auto decoded = session.inflater->feed(data);
        if (!decoded) return Answer::refusal(SimRomError::DeflateError);
        if (!flash_.contains(session.offset + session.decoded, decoded->size())) {
            return Answer::refusal(SimRomError::FlashWriteError);
        }
        flash_.program(session.offset + session.decoded, *decoded);
        session.decoded += decoded->size();
        answer.decoded = decoded->size();
    } else {
        SimMemory& memory = session.kind == Kind::Ram ? ram_ : flash_;
        const uint64_t address = session.block_address(request.sequence());
        if (!memory.contains(address, data.size())) return Answer::refusal(SimRomError::FlashWriteError);
        if (session.kind == Kind::Ram) {
            memory.write(address, data);
        } else {
            memory.program(address, data);
        }
    }
    // Marks the block taken so the end request can compare blocks_taken against the announced
    // count.
    session.taken(data.size());
    return answer;
}

SimChip::Answer SimChip::end_flash_write(const SimRequest& request) {
    const Kind kind = write_kind(request.type);
    if (kind == Kind::DeflatedFlash && mode_ == SimChipMode::Loader && !facts_.rom_has_deflate_and_attach) {
        return Answer::refusal(SimRomError::InvalidMessage);
    }
    if (request.payload.size() != 1) return Answer::refusal(SimRomError::InvalidMessage);
    if (!session_ || session_->kind != kind) return Answer::refusal(SimRomError::FailedToAct);
    // The session is closed before the checks, so a failed end still leaves no session open and
    // the host must begin again.
    const SimWriteSession session = std::move(*session_);
    session_.reset();
    if (session.blocks_taken != session.blocks) return Answer::refusal(SimRomError::FailedToAct);
    if (session.inflater && !session.inflater->finished()) return Answer::refusal(SimRomError::DeflateError);
    // A zero flag asks for a reboot into the application, done after the answer is queued; any
    // other value leaves the chip in its current mode.
    const bool reboot = request.payload[0] == 0;
    if (!reboot) return {};
    return Answer::followed_by([this] { restart(SimChipMode::Application); });
}

SimChip::Answer SimChip::end_ram_write(const SimRequest& request) {
    if (request.payload.size() != 8) return Answer::refusal(SimRomError::InvalidMessage);
    // A RAM session is closed whatever its block count; an open flash session survives a MemEnd.
    if (session_ && session_->kind == Kind::Ram) session_.reset();
    // A non-zero first word means no jump; otherwise the second word is the entry point. Only
    // stub_entry starts the stub, which greets with one frame of stub_greeting; any other entry
    // leaves for the application. Either way the mode changes without a restart, so speed and
    // decoder state carry over.
    const bool no_entry = request.word(0) != 0;
    if (no_entry) return {};
    const uint32_t entry = request.word(1);
    return Answer::followed_by([this, entry] {
        started_entry_ = entry;
        if (options_.stub_entry != entry) {
            mode_ = SimChipMode::Application;
            return;
        }
        mode_ = SimChipMode::Stub;
        const std::vector<uint8_t> greeting(options_.stub_greeting.begin(), options_.stub_greeting.end());
        emit_frame(greeting);
    });
}

SimChip::Answer SimChip::erase_region(const SimRequest& request) {
    if (request.payload.size() != 8) return Answer::refusal(SimRomError::InvalidMessage);
    const uint32_t offset = request.word(0);
    const uint32_t size = request.word(1);
    // Offset and size must both be whole sectors and lie inside flash, or nothing is erased.
    if (offset % SIM_SECTOR_SIZE != 0 || size % SIM_SECTOR_SIZE != 0 || !flash_.contains(offset, size)) {
        return Answer::refusal(SimRomError::FailedToAct);
    }
    flash_.erase(offset, size);
    return {};
}

// Stub responses carry a two-byte status; the ROM's length comes from the chip's facts.
std::size_t SimChip::status_length() const { return mode_ == SimChipMode::Stub ? 2 : facts_.rom_status_length; }

void SimChip::emit_frame(std::span<const uint8_t> frame) {
    // Each frame is enclosed in SLIP_END on both sides and appended to output_; nothing is sent
    // until flush.
    output_.push_back(burnkit::SLIP_END);
    burnkit::VectorWriter writer(output_);
    burnkit::SlipEncoder encoder(writer);
    common::assume(encoder.write(frame).has_value(), "a byte list takes every byte");
    output_.push_back(burnkit::SLIP_END);
}

void SimChip::emit_response(uint8_t opcode, uint32_t value, std::optional<SimRomError> error) {
    // An error sets status byte 1 and the error's code; success sends status 0 and error 0.
    emit_frame(sim_response(opcode, value, error ? 1 : 0, error ? static_cast<uint8_t>(*error) : 0, status_length()));
}

void SimChip::flush() {
    if (!port_ || output_.empty()) return;
    // A vanished port swallows the answer; the host finds out on its side.
    (void)port_->write_all(output_);
    output_.clear();
}

void SimChip::switch_baud(uint32_t baud) {
    // Pending output is written at the old speed before the port switches, so the ChangeBaud
    // answer or the last reply before a restart is not sent at the new speed.
    flush();
    if (port_) (void)port_->set_baud_rate(baud);
    baud_ = baud;
}

// A restart drops the write session, detaches flash, discards the partial frame and decoder state,
// and goes back to the configured speed; recorded commands, occurrence counts and memory contents
// stay.
void SimChip::restart(SimChipMode mode) {
    mode_ = mode;
    session_.reset();
    registers_.attach_flash(SIM_NO_FLASH);
    decoder_ = burnkit::SlipDecoder();
    frame_.clear();
    switch_baud(options_.baud);
}

void SimChip::vanish() {
    // Once set, no later input is decoded and no reset takes effect; nothing shown here clears it.
    vanished_ = true;
    if (link_) link_->vanish();
}

const SimBlockSizes& SimChip::block_sizes() const {
    // USB-OTG block sizes apply only on chips with that register while it reads USB_OTG_DEVICE, so
    // a test can switch them by setting the register.
    const bool usb_otg = facts_.usb_otg_register != 0 && registers_.read(facts_.usb_otg_register) == USB_OTG_DEVICE;
    return usb_otg ? facts_.usb_otg_blocks : facts_.blocks;
}

// The first configured flash whose pins pack to the requested word wins; none gives SIM_NO_FLASH.
uint32_t SimChip::flash_id_on(uint32_t packed_pins) const {
    for (const SimFlashId& flash : options_.flash_ids) {
        if (flash.pins.packed() == packed_pins) return flash.id;
    }
    return SIM_NO_FLASH;
}

// These accessors lock the mutex and return values or copies, so a test can read them while the
// link delivers input.
SimChipMode SimChip::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

uint32_t SimChip::baud() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

uint64_t SimChip::flash_size() const {
    std::lock_guard lock(mutex_);
    return flash_.size();
}

std::vector<uint8_t> SimChip::flash(uint32_t offset, std::size_t size) const {
    std::lock_guard lock(mutex_);
    return flash_.read(offset, size);
}

// Writes the bytes directly, not through the program path that host flash writes use.
void SimChip::set_flash(uint32_t offset, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    flash_.write(offset, bytes);
}

std::vector<uint8_t> SimChip::ram(uint32_t address, std::size_t size) const {
    std::lock_guard lock(mutex_);
    return ram_.read(address, size);
}

uint32_t SimChip::register_value(uint32_t address) const {
    std::lock_guard lock(mutex_);
    return registers_.read(address);
}

void SimChip::set_register(uint32_t address, uint32_t value) {
    std::lock_guard lock(mutex_);
    registers_.set(address, value);
}

std::vector<SimReceivedCommand> SimChip::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

// Keeps the commands of one type in arrival order.
std::vector<SimReceivedCommand> SimChip::commands(CommandType type) const {
    std::lock_guard lock(mutex_);
    std::vector<SimReceivedCommand> out;
    std::copy_if(commands_.begin(), commands_.end(), std::back_inserter(out),
                 [type](const SimReceivedCommand& command) { return command.type == type; });
    return out;
}

std::vector<SimResetRecord> SimChip::resets() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

std::optional<uint32_t> SimChip::started_entry() const {
    std::lock_guard lock(mutex_);
    return started_entry_;
}

bool SimChip::vanished() const {
    std::lock_guard lock(mutex_);
    return vanished_;
}

}  // namespace testing_support
