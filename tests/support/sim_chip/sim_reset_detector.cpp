/*
 * Spots reset sequences in a sliding window of the host's most recent line changes. After each
 * change, it tries the patterns longest first, aligned so that each pattern's last step is the
 * change just seen. A step must match line and level. A zero pause allows at most the jitter since
 * the previous change, and a nonzero pause needs at least 90 % of its length. On a match the
 * window is emptied.
 */
#include "tests/support/sim_chip/sim_reset_detector.h"

#include <array>
#include <chrono>
#include <span>

namespace testing_support {

namespace {

using Line = serial::LineChange::Line;
using std::chrono::milliseconds;

// One line set; pause is the nominal time since the previous set (0: right after it).
struct Step {
    Line line;
    bool level;
    milliseconds pause{0};
};

struct Pattern {
    SimResetKind kind;
    std::vector<Step> steps;
};

constexpr milliseconds HOLD{100};
constexpr milliseconds BOOT_WAIT{50};  // or 500 with the extra delay

// Longer patterns first: a shorter one can be the tail of a longer one.
const std::array<Pattern, 4> PATTERNS{{
    {SimResetKind::UsbJtagToLoader,
     {{Line::Dtr, false}, {Line::Rts, false}, {Line::Dtr, true, HOLD}, {Line::Rts, false}, {Line::Rts, true, HOLD},
      {Line::Dtr, false}, {Line::Rts, true}, {Line::Dtr, false, HOLD}, {Line::Rts, false}}},
    {SimResetKind::ClassicToLoader,
     {{Line::Dtr, false}, {Line::Rts, true}, {Line::Dtr, true, HOLD}, {Line::Rts, false}, {Line::Dtr, false, BOOT_WAIT}}},
    {SimResetKind::UsbJtagToApplication,
     {{Line::Dtr, false}, {Line::Rts, true, HOLD}, {Line::Dtr, false}, {Line::Rts, true}, {Line::Rts, false, HOLD}}},
    {SimResetKind::ClassicToApplication, {{Line::Rts, true}, {Line::Rts, false, HOLD}}},
}};

// Equals the step count of UsbJtagToLoader, the longest pattern, so the window holds just enough
// changes for it.
constexpr std::size_t LONGEST_PATTERN = 9;

}  // namespace

bool enters_loader(SimResetKind kind) {
    return kind == SimResetKind::ClassicToLoader || kind == SimResetKind::UsbJtagToLoader;
}

bool is_usb_serial_jtag(SimResetKind kind) {
    return kind == SimResetKind::UsbJtagToLoader || kind == SimResetKind::UsbJtagToApplication;
}

std::optional<SimResetRecord> SimResetDetector::observe(const serial::LineChange& change) {
    recent_.push_back(change);
    // Only the last nine changes are kept. Older ones can never be part of a match.
    if (recent_.size() > LONGEST_PATTERN) recent_.pop_front();

    for (const Pattern& pattern : PATTERNS) {
        const std::size_t n = pattern.steps.size();
        if (recent_.size() < n) continue;
        const std::size_t first = recent_.size() - n;
        // The record is stamped with the completing change's time. took_effect stays false here.
        SimResetRecord record{pattern.kind, {}, change.at, false};
        bool matches = true;
        for (std::size_t i = 0; i < n && matches; ++i) {
            const Step& step = pattern.steps[i];
            const serial::LineChange& seen = recent_[first + i];
            matches = seen.line == step.line && seen.level == step.level;
            // The first step has no previous change within the pattern, so its timing is not
            // checked.
            if (!matches || i == 0) continue;
            const auto gap = seen.at - recent_[first + i - 1].at;
            if (step.pause == milliseconds{0}) {
                matches = gap <= jitter_;
            } else {
                // The check uses integer arithmetic for 90 %. For example, with HOLD of 100 ms, a
                // 90 ms gap gives 900 ≥ 900 and matches, while 89 ms fails.
                matches = gap * 10 >= step.pause * 9;
                // Only nominal pauses are recorded, in pattern order. Back-to-back gaps are not.
                record.waits.push_back(gap);
            }
        }
        if (matches) {
            // Clearing stops a shorter pattern from matching later on the tail of the same
            // changes.
            recent_.clear();
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace testing_support
