#pragma once

#include <mutex>
#include <vector>

#include "common/clock.h"

namespace testing_support {

// A clock whose time moves only when something sleeps or waits on it; sleeps are recorded.
class FakeClock final : public common::Clock {
public:
    TimePoint now() override;
    void sleep(Duration duration) override;
    void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration) override;

    void advance(Duration duration);
    std::vector<Duration> sleeps() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_{std::chrono::hours(1)};
    std::vector<Duration> sleeps_;
};

}  // namespace testing_support
