#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>

#include "burnkit/elf/code_segment.h"

namespace burnkit {

// A lazy, single-pass sequence of segments: each is made when it is pulled.
class SegmentSequence {
public:
    using Next = std::function<std::optional<CodeSegment>()>;

    explicit SegmentSequence(Next next) : next_(std::move(next)) {}

    // The next segment, or none at the end.
    std::optional<CodeSegment> next() { return next_(); }

    // Input iteration for range-for; the segment under the iterator may be moved out.
    class Iterator {
    public:
        using value_type = CodeSegment;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(SegmentSequence* sequence) : sequence_(sequence), current_(sequence->next()) {}
        CodeSegment& operator*() const { return *current_; }
        Iterator& operator++() {
            current_ = sequence_->next();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !current_; }

    private:
        SegmentSequence* sequence_ = nullptr;
        mutable std::optional<CodeSegment> current_;
    };

    Iterator begin() { return Iterator(this); }
    std::default_sentinel_t end() const { return {}; }

    // The segments of this sequence that the predicate accepts, in order.
    SegmentSequence filter(std::function<bool(const CodeSegment&)> keep) &&;

private:
    Next next_;
};

// Consumes the sequence; the sum of the segments' sizes.
std::size_t segments_total_size(SegmentSequence segments);

}  // namespace burnkit
