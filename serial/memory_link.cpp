/*
 * Simulates a serial line in memory between a host end and a device end. MemoryLink keeps each
 * end's state (open flag, baud, time-out, pending input, handlers) under one mutex and wakes
 * blocked readers through a condition variable waited on via the injected clock. A MemoryPort is
 * one opened end: it writes into the peer's input and reads its own. MemoryBackend lists links and
 * opens them by port name, always at the host end. After vanish(), the port calls that check the
 * link fail with no_device.
 */
#include "serial/memory_link.h"

#include <algorithm>

namespace serial {

namespace {

LinkEnd other(LinkEnd end) { return end == LinkEnd::Host ? LinkEnd::Device : LinkEnd::Host; }

// A receiver at another rate samples the wrong bit times: it sees about reader/writer times as
// many characters (a glitch still makes one), and none of them carries what was sent.
std::vector<uint8_t> garble(std::span<const uint8_t> bytes, uint32_t writer_baud, uint32_t reader_baud) {
    // Example: 10 bytes sent at 115200 and read at 230400 give 20 characters; read at 9600 they
    // give 10 * 9600 / 115200 = 0, raised to 1.
    std::size_t count = std::max<std::size_t>(1, bytes.size() * reader_baud / writer_baud);
    std::vector<uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each output character comes from the sent byte at the proportional position and is mixed
        // with its own index, so repeated input still varies.
        uint8_t sent = bytes[i * bytes.size() / count];
        out[i] = static_cast<uint8_t>((sent ^ 0x5A) * 37 + i * 101 + 0x33);
        // This guarantees that no character equals the byte it came from.
        if (out[i] == sent) out[i] = static_cast<uint8_t>(~sent);
    }
    return out;
}

}  // namespace

// One open end of a memory link.
class MemoryPort final : public Port {
public:
    MemoryPort(std::shared_ptr<MemoryLink> link, LinkEnd end, std::string name)
        : link_(std::move(link)), end_(end), name_(std::move(name)) {}

    // Closing an end drops its unread input, and until the end is opened again the peer's writes
    // to it are discarded.
    ~MemoryPort() override {
        std::lock_guard lock(link_->mutex_);
        auto& state = link_->state(end_);
        state.open = false;
        state.input.clear();
    }

    const std::string& name() const override { return name_; }

    Result<std::size_t> read(std::span<uint8_t> buffer) override {
        // An empty buffer returns 0 at once, without waiting and without checking whether the link
        // vanished.
        if (buffer.empty()) return std::size_t{0};
        auto& clock = link_->clock_;
        std::unique_lock lock(link_->mutex_);
        auto& input = link_->state(end_).input;
        // Capped so that a huge time-out cannot overflow the clock's arithmetic.
        const auto deadline =
            clock.now() + std::min(link_->state(end_).timeout, Timeout(std::chrono::hours(24 * 365)));
        while (true) {
            // This is checked before the input, so after vanish() even bytes already delivered are
            // no longer returned.
            if (link_->vanished_) return common::unexpected(Error::no_device());
            if (!input.empty()) {
                // Returns whatever is pending, up to the buffer size, without waiting to fill the
                // buffer.
                std::size_t count = std::min(buffer.size(), input.size());
                std::copy_n(input.begin(), count, buffer.begin());
                input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(count));
                return count;
            }
            auto remaining = deadline - clock.now();
            if (remaining <= common::Clock::Duration::zero()) return common::unexpected(Error::timed_out());
            // The wait releases the lock; a wake-up for the other end or with nothing new loops
            // back and recomputes the time left.
            clock.wait(link_->arrived_, lock, remaining);
        }
    }

    Result<std::size_t> write(std::span<const uint8_t> bytes) override {
        if (bytes.empty()) return std::size_t{0};
        // The peer's handler is copied under the lock and called after it is released, so the
        // handler can call back into the link, which takes the same mutex.
        std::function<void()> handler;
        {
            std::lock_guard lock(link_->mutex_);
            if (link_->vanished_) return common::unexpected(Error::no_device());
            const auto& mine = link_->state(end_);
            auto& peer = link_->state(other(end_));
            // With the peer closed, the bytes are lost but are still reported as written, like a
            // line with nothing attached.
            if (peer.open) {
                if (mine.baud == peer.baud) {
                    peer.input.insert(peer.input.end(), bytes.begin(), bytes.end());
                } else {
                    auto received = garble(bytes, mine.baud, peer.baud);
                    peer.input.insert(peer.input.end(), received.begin(), received.end());
                }
                handler = peer.input_handler;
                // Both ends share one condition variable, so every waiting reader wakes and checks
                // its own input.
                link_->arrived_.notify_all();
            }
        }
        if (handler) handler();
        return bytes.size();
    }

    // Writes deliver at once, so draining only checks that the link is still there.
    Result<void> drain() override { return check_present(); }

    // Goes through the link's lock and, unlike most calls here, still answers after the link has
    // vanished.
    Timeout timeout() const override { return link_->timeout(end_); }

    Result<void> set_timeout(Timeout timeout) override {
        std::lock_guard lock(link_->mutex_);
        link_->state(end_).timeout = timeout;
        return {};
    }

    Result<uint32_t> baud_rate() const override {
        std::lock_guard lock(link_->mutex_);
        if (link_->vanished_) return common::unexpected(Error::no_device());
        return link_->state(end_).baud;
    }

    Result<void> set_baud_rate(uint32_t baud) override {
        // A rate of 0 is refused before the vanished check, so it gives invalid_baud_rate even on
        // a vanished link.
        if (baud == 0) return common::unexpected(Error::invalid_baud_rate(baud));
        std::lock_guard lock(link_->mutex_);
        if (link_->vanished_) return common::unexpected(Error::no_device());
        link_->state(end_).baud = baud;
        return {};
    }

    Result<void> set_dtr(bool level) override { return set_line(LineChange::Line::Dtr, level); }
    Result<void> set_rts(bool level) override { return set_line(LineChange::Line::Rts, level); }

    Result<void> clear_input() override {
        std::lock_guard lock(link_->mutex_);
        if (link_->vanished_) return common::unexpected(Error::no_device());
        link_->state(end_).input.clear();
        return {};
    }

private:
    Result<void> check_present() const {
        std::lock_guard lock(link_->mutex_);
        if (link_->vanished_) return common::unexpected(Error::no_device());
        return {};
    }

    // Records the change, stamped with the clock, in the link's history of both ends, then calls
    // the other end's line handler outside the lock.
    Result<void> set_line(LineChange::Line line, bool level) {
        std::function<void(const LineChange&)> handler;
        LineChange change{end_, line, level, {}};
        {
            std::lock_guard lock(link_->mutex_);
            if (link_->vanished_) return common::unexpected(Error::no_device());
            auto& mine = link_->state(end_);
            (line == LineChange::Line::Dtr ? mine.dtr : mine.rts) = level;
            change.at = link_->clock_.now();
            link_->changes_.push_back(change);
            handler = link_->state(other(end_)).line_handler;
        }
        if (handler) handler(change);
        return {};
    }

    std::shared_ptr<MemoryLink> link_;
    LinkEnd end_;
    std::string name_;
};

MemoryLink::MemoryLink(common::Clock& clock) : clock_(clock) {}

Result<std::unique_ptr<Port>> MemoryLink::open(LinkEnd end, std::string name, uint32_t baud, Timeout timeout) {
    // Each port holds a shared pointer to the link, which keeps it alive as long as any port is
    // open; that is why the link must already be owned by one.
    auto self = weak_from_this().lock();
    common::assume(self != nullptr, "a memory link is opened while no shared pointer holds it");
    if (baud == 0) return common::unexpected(Error::invalid_baud_rate(baud));
    std::lock_guard lock(mutex_);
    if (vanished_) return common::unexpected(Error::no_device());
    auto& opened = state(end);
    // Only one port per end can be open at a time; a second open of the same end gets port_in_use
    // with its name.
    if (opened.open) return common::unexpected(Error::port_in_use(name));
    opened.open = true;
    // The rate is stored per end, and write compares it with the peer's to decide whether bytes
    // arrive garbled.
    opened.baud = baud;
    opened.timeout = timeout;
    opened.input.clear();
    return std::unique_ptr<Port>(std::make_unique<MemoryPort>(std::move(self), end, std::move(name)));
}

void MemoryLink::on_input(LinkEnd end, std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    state(end).input_handler = std::move(handler);
}

void MemoryLink::on_line_change(LinkEnd end, std::function<void(const LineChange&)> handler) {
    std::lock_guard lock(mutex_);
    state(end).line_handler = std::move(handler);
}

std::vector<LineChange> MemoryLink::line_changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void MemoryLink::vanish() {
    std::lock_guard lock(mutex_);
    // Nothing here clears the flag, so vanishing is permanent; the notify ends reads already
    // blocked.
    vanished_ = true;
    arrived_.notify_all();
}

bool MemoryLink::vanished() const {
    std::lock_guard lock(mutex_);
    return vanished_;
}

bool MemoryLink::is_open(LinkEnd end) const {
    std::lock_guard lock(mutex_);
    return state(end).open;
}

Timeout MemoryLink::timeout(LinkEnd end) const {
    std::lock_guard lock(mutex_);
    return state(end).timeout;
}

// Duplicate names are kept, and open finds the first one added.
void MemoryBackend::add_port(DetectedPort port, std::shared_ptr<MemoryLink> link) {
    std::lock_guard lock(mutex_);
    ports_.emplace_back(std::move(port), std::move(link));
}

Result<std::vector<DetectedPort>> MemoryBackend::list_ports() {
    std::lock_guard lock(mutex_);
    std::vector<DetectedPort> listed;
    for (const auto& [port, link] : ports_) {
        // Vanished links are left out of the list, but opening one by name still finds it and
        // fails with no_device from MemoryLink::open.
        if (!link->vanished()) listed.push_back(port);
    }
    return listed;
}

Result<std::unique_ptr<Port>> MemoryBackend::open(const std::string& name, uint32_t baud, Timeout timeout) {
    std::shared_ptr<MemoryLink> link;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(ports_.begin(), ports_.end(),
                                  [&](const auto& entry) { return entry.first.port_name == name; });
        if (found == ports_.end()) {
            return common::unexpected(Error{ErrorKind::NoDevice, IoKind::Other, "No such file or directory"});
        }
        // The link is copied under the backend's mutex and opened after it is released, so the
        // backend's and the link's mutexes are never held together.
        link = found->second;
    }
    // The backend always opens the host end; the device end is opened directly through
    // MemoryLink::open.
    return link->open(LinkEnd::Host, name, baud, timeout);
}

}  // namespace serial
