/*
 * Runs a simulated device on a pseudo-terminal from a background thread that reads the host's
 * bytes, passes them to the device and writes its replies, pausing on the clock for each piece's
 * delay. The mutex guards stopping_, which the destructor sets and signals through stop_ to end
 * both the poll loop and any pause.
 */
#include "tests/support/sim_device/pty_device_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// How long the server waits for input before it looks whether it should stop.
constexpr auto POLL = 20ms;

}  // namespace

PtyDeviceServer::PtyDeviceServer(std::shared_ptr<SimDevice> device, common::Clock& clock)
    : device_(std::move(device)), clock_(clock) {
    line_keeper_ = ::open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line_keeper_ < 0) throw std::runtime_error("cannot open the pseudo-terminal " + pty_.slave_path());
    // The thread is started last, once the pseudo-terminal and the line keeper are ready for
    // serve.
    thread_ = std::thread([this] { serve(); });
}

PtyDeviceServer::~PtyDeviceServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    // Waits for serve to return before the line keeper is closed.
    thread_.join();
    ::close(line_keeper_);
}

void PtyDeviceServer::serve() {
    try {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            std::vector<uint8_t> received = pty_.read(1, POLL);
            if (received.empty()) continue;
            // After the first byte, takes whatever else has already arrived without waiting, up to
            // 4096 bytes, so bytes that arrived together reach the device in one call.
            const std::vector<uint8_t> rest = pty_.read(4096, 0ms);
            received.insert(received.end(), rest.begin(), rest.end());
            for (const Reply& reply : device_->receive({reinterpret_cast<const char*>(received.data()), received.size()})) {
                send(reply);
            }
        }
    } catch (const std::exception&) {
        // The line broke; the device falls silent.
    }
}

void PtyDeviceServer::send(const Reply& reply) {
    for (const ReplyPiece& piece : reply.pieces) {
        if (piece.delay > common::Clock::Duration::zero()) {
            std::unique_lock lock(mutex_);
            const auto until = clock_.now() + piece.delay;
            while (!stopping_ && clock_.now() < until) clock_.wait(stop_, lock, until - clock_.now());
            if (stopping_) return;
        }
        pty_.write(piece.bytes);
    }
}

}  // namespace testing_support
