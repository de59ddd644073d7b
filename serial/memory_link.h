#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serial/backend.h"
#include "common/clock.h"

namespace serial {

// Which of the two ends of an in-memory link.
enum class LinkEnd { Host = 0, Device = 1 };

// A DTR or RTS change on one end, with the clock's time of the change.
struct LineChange {
    LinkEnd end;
    enum class Line { Dtr, Rts } line;
    bool level;
    common::Clock::TimePoint at;
};

// Two connected in-memory serial ends: what one end writes, the other reads. Bytes written at a
// baud rate other than the reader's arrive garbled, as on a real line: the reader gets
// reader/writer times as many bytes (at least one), each a scrambled value. Bytes written while
// the other end is closed are lost. Each end keeps its own baud rate, time-out and DTR/RTS
// levels; waits go through the link's clock. Hold a link in a shared_ptr: its ports share it.
class MemoryLink : public std::enable_shared_from_this<MemoryLink> {
public:
    explicit MemoryLink(common::Clock& clock = common::system_clock());

    // A port object on one end; at most one open port per end (a second open fails as busy).
    // Opening drops bytes left over from an earlier open; destroying the port closes the end.
    Result<std::unique_ptr<Port>> open(LinkEnd end, std::string name, uint32_t baud, Timeout timeout);

    // `handler` runs after bytes written by the other end were queued for `end`, in the writer's
    // thread and without the link's lock held: a simulator reads and answers from there.
    void on_input(LinkEnd end, std::function<void()> handler);
    // `handler` runs after the other end changed DTR or RTS, the same way.
    void on_line_change(LinkEnd end, std::function<void(const LineChange&)> handler);

    // Every DTR/RTS change so far (each set, also one that keeps the level), in order.
    std::vector<LineChange> line_changes() const;
    // The port vanishes: every later operation on either end fails as "no device".
    void vanish();
    bool vanished() const;
    // True while a port object is open on that end.
    bool is_open(LinkEnd end) const;
    // The read/write time-out that end's port has now.
    Timeout timeout(LinkEnd end) const;

    common::Clock& clock() { return clock_; }

private:
    friend class MemoryPort;
    struct EndState {
        std::deque<uint8_t> input;
        uint32_t baud = 115200;
        Timeout timeout{0};
        bool dtr = false;
        bool rts = false;
        bool open = false;
        std::function<void()> input_handler;
        std::function<void(const LineChange&)> line_handler;
    };

    EndState& state(LinkEnd end) { return ends_[static_cast<int>(end)]; }
    const EndState& state(LinkEnd end) const { return ends_[static_cast<int>(end)]; }

    common::Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    EndState ends_[2];
    std::vector<LineChange> changes_;
    bool vanished_ = false;
};

// A backend over in-memory links: each listed port is one link's host end; a vanished link is
// no longer listed.
class MemoryBackend final : public Backend {
public:
    void add_port(DetectedPort port, std::shared_ptr<MemoryLink> link);
    Result<std::vector<DetectedPort>> list_ports() override;
    Result<std::unique_ptr<Port>> open(const std::string& name, uint32_t baud, Timeout timeout) override;

private:
    std::mutex mutex_;
    std::vector<std::pair<DetectedPort, std::shared_ptr<MemoryLink>>> ports_;
};

}  // namespace serial
