#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace common {

// Instants and waits of the links, injectable so that tests of long waits run at once.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep(Duration duration) = 0;
    // Waits on the condition variable (lock held) until notified or the time has passed.
    virtual void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration) = 0;
};

// The steady clock of the machine.
class SystemClock final : public Clock {
public:
    TimePoint now() override;
    void sleep(Duration duration) override;
    void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration) override;
};

// The process-wide system clock.
Clock& system_clock();

}  // namespace common
