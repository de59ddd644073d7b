#include "tests/support/fake_clock.h"

namespace testing_support {

common::Clock::TimePoint FakeClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void FakeClock::sleep(Duration duration) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    now_ += duration;
}

void FakeClock::wait(std::condition_variable&, std::unique_lock<std::mutex>&, Duration duration) {
    // Nothing runs behind the test's back: a wait just lets the time pass.
    advance(duration);
}

void FakeClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
}

std::vector<common::Clock::Duration> FakeClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace testing_support
