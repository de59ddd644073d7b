/*
 * Implements the Clock interface with the machine's steady clock, the real thread sleep and the
 * real condition-variable wait.
 */
#include "common/clock.h"

#include <thread>

namespace common {

Clock::TimePoint SystemClock::now() { return std::chrono::steady_clock::now(); }

void SystemClock::sleep(Duration duration) { std::this_thread::sleep_for(duration); }

void SystemClock::wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration) {
    // wait_for can also return on a spurious wakeup, before the time has passed.
    cv.wait_for(lock, duration);
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace common
